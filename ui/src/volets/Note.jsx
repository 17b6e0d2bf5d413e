import { Icone } from "../controles/Icone.jsx";
import { ICONES } from "../controles/icones.js";

/** A small explanatory line of a sheet, behind the info icon. */
export function Note({ children }) {
  return (
    <p className="reg-note">
      <Icone d={ICONES.info} />
      <span>{children}</span>
    </p>
  );
}
