import React from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";

createRoot(document.getElementById("root")).render(
  <React.StrictMode>
    <div />
  </React.StrictMode>,
);
