// A window that disappears from under the pointer (closed to the tray, minimised) sends its
// page no pointer-leave, so the control that was under the pointer would keep its hover look
// when the window comes back, until the pointer crosses it again. Hover looks are therefore
// suspended from the moment the page is hidden until the pointer next moves over it: every
// :hover rule of the page is written under :where(html:not(.survol-suspendu)).
// As the window goes, the web view may still deliver a last pointer move at the old position,
// just before or just after the page turns hidden: a move that reaches a hidden page comes from
// no person's hand and lifts nothing.
export const SURVOL_SUSPENDU = "survol-suspendu";

/** Follows the page's visibility and the pointer; returns the function that stops. */
export function suivreSurvol(doc = document) {
  const racine = doc.documentElement;
  const surVisibilite = () => {
    if (doc.visibilityState === "hidden") racine.classList.add(SURVOL_SUSPENDU);
  };
  const reprendre = () => {
    if (doc.visibilityState !== "hidden") racine.classList.remove(SURVOL_SUSPENDU);
  };
  doc.addEventListener("visibilitychange", surVisibilite);
  doc.addEventListener("pointermove", reprendre, { passive: true });
  return () => {
    doc.removeEventListener("visibilitychange", surVisibilite);
    doc.removeEventListener("pointermove", reprendre);
  };
}
