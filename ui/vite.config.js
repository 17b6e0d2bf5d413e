import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { tailleBundles } from "./scripts/taille-bundles.js";

export default defineConfig({
  plugins: [react(), tailleBundles()],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    // Font files under 4 KiB travel inside the style sheet as data URLs.
    assetsInlineLimit: 4096,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./tests/setup.js"],
  },
});
