/**
 * List keys for items whose natural key may repeat: a repeat gets a rank appended, so
 * that every item renders rather than React dropping the duplicates.
 */
export function clesUniques(cles) {
  const prises = new Set();
  return cles.map((cle) => {
    let unique = cle;
    for (let rang = 1; prises.has(unique); rang++) unique = `${cle}#${rang}`;
    prises.add(unique);
    return unique;
  });
}
