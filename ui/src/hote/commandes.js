// Keys under which the host lists the only operations this page may call.
export const COMMANDE_GLISSER = "desk:window|start_dragging";
export const COMMANDE_REDUIRE = "desk:window|minimize";
export const COMMANDE_FERMER = "desk:window|close";
export const COMMANDE_DEMARRAGE_AUTO_LIRE = "desk:autostart|is_enabled";
export const COMMANDE_DEMARRAGE_AUTO_ACTIVER = "desk:autostart|enable";
export const COMMANDE_DEMARRAGE_AUTO_DESACTIVER = "desk:autostart|disable";
