// A controlled on/off switch, named by the visible label of its row (`id` is that label's id).
export function Interrupteur({ id, checked, onChange }) {
  return (
    <input
      type="checkbox"
      role="switch"
      className="switch"
      checked={checked}
      aria-checked={checked}
      aria-labelledby={id}
      onChange={(evenement) => onChange(evenement.target.checked)}
    />
  );
}
