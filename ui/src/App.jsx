// The main view's place holder: the app box that the views fill.
export function App() {
  return <div className="app" />;
}
