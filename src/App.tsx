export function App() {
  return <main>ORVEK</main>;
}
