// Placeholder root composition: the shell, routes and screens replace it.
export function App() {
  return (
    <main className="placeholder">
      <img src="/logo.svg" alt="" width={64} height={64} />
      <h1>Lumra</h1>
    </main>
  );
}
