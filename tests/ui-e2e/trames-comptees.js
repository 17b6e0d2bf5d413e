// Installed in the page before its own scripts (addInitScript): every engine frame the page is
// handed is counted in window.__trames, and the time from its arrival to the end of the paint
// that follows goes to window.__tenues with the frame's length; so that a run can wait for a
// frame it had the engine send, and see how long that frame held the page.
(() => {
  window.__trames = 0;
  window.__tenues = [];
  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    constructor(...args) {
      super(...args);
      // Added before the page's own listener: the page's work on the frame is inside the time.
      this.addEventListener("message", (evenement) => {
        const arrivee = performance.now();
        window.__trames++;
        // A task queued from a frame's callback runs once that frame is painted.
        requestAnimationFrame(() =>
          setTimeout(() => window.__tenues.push({ longueur: evenement.data.length, ms: performance.now() - arrivee })),
        );
      });
    }
  };
})();
