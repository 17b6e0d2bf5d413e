// A frequency in kHz as the radio shows it in MHz: three decimals, no grouping, no unit.
export function formatMhz(khz) {
  return (khz / 1000).toFixed(3);
}
