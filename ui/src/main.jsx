import React from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { connecterMoteur } from "./moteur/lien.js";
import { App } from "./App.jsx";

// The link opens before the first render so the views start from live state as soon
// as the engine answers.
connecterMoteur();

createRoot(document.getElementById("root")).render(
  <React.StrictMode>
    <App />
  </React.StrictMode>,
);
