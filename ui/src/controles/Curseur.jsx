import { useEffect, useState } from "react";

/**
 * A 0 to 100 % slider and its read-out. While the user drags, the thumb shows the
 * dragged value rather than the store's, which lags one engine round trip behind;
 * it follows the store again on an exact echo or when focus leaves.
 */
export function Curseur({ id, valeur, onChange, label }) {
  const [valeurLocale, setValeurLocale] = useState(null);
  const montree = valeurLocale ?? valeur;

  useEffect(() => {
    if (valeurLocale !== null && valeur === valeurLocale) setValeurLocale(null);
  }, [valeur, valeurLocale]);

  const surSaisie = (evenement) => {
    const niveau = Number(evenement.target.value);
    setValeurLocale(niveau);
    onChange(niveau);
  };

  return (
    <>
      <input
        type="range"
        id={id}
        min={0}
        max={100}
        step={1}
        aria-label={label}
        value={montree}
        onChange={surSaisie}
        onBlur={() => setValeurLocale(null)}
      />
      <span className="valeur">{montree === 0 ? "éteint" : `${montree} %`}</span>
    </>
  );
}
