import { formatMhz } from "../commun/format.js";

const HEURE = new Intl.DateTimeFormat("fr-FR", {
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hourCycle: "h23",
});

/** Local time of a journal entry, 24-hour clock: "14:03:09". */
export function formatHeure(at) {
  return HEURE.format(new Date(at));
}

/** The line a journal entry reads as. */
export function texteEvenement({ panel, kind, khz }) {
  if (kind === "swap") return `${panel} : transfert (TFR)`;
  return `${panel} : standby ${formatMhz(khz ?? 0)}`;
}

/** An entry's natural list key: reception time, panel and kind, run together. */
export function cleEvenement({ at, panel, kind }) {
  return `${at}${panel}${kind}`;
}
