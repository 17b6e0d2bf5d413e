// The theme the page has applied to the document: "jour", "nuit", or null before the first.
async () => document.documentElement.dataset.theme ?? null;
