// Chooses the theme of the label given ("Clair", "Sombre", "Auto") as the settings sheet's
// control does, without opening the sheet.
async (libelle) => {
  const bouton = [...document.querySelectorAll(".seg [role=radio]")].find((b) => b.textContent === libelle);
  if (!bouton) throw new Error(`no theme labelled ${libelle}`);
  bouton.click();
  return null;
};
