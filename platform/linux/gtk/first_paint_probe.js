// Test and benchmark builds only: tells the host when the page's first frame after its
// document was parsed has been drawn, through the message channel "deskFirstPaint".
(function () {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers.deskFirstPaint;
  if (!channel) return;
  // The second animation frame starts once the first one has been presented.
  const afterFirstFrame = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => channel.postMessage(0)));
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', afterFirstFrame, { once: true });
  } else {
    afterFirstFrame();
  }
})();
