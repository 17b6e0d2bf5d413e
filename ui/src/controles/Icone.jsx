// A line icon: size and stroke width come from the style rule of the place it sits in,
// fill and stroke colour from the page-wide svg rule.
export function Icone({ d, className }) {
  return (
    <svg viewBox="0 0 24 24" className={className} aria-hidden="true">
      <path d={d} />
    </svg>
  );
}
