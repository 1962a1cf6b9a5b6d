// Builds the document test page (harness.html) with the UI's own fonts.
import { defineConfig } from "vite";
import { fileURLToPath } from "node:url";
import { uiFonts } from "../../boot/build/fonts.ts";

const here = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root: here,
  publicDir: fileURLToPath(new URL("../../public", import.meta.url)),
  plugins: [uiFonts()],
  logLevel: "warn",
  build: {
    outDir: process.env.KESTRIM_DOCS_OUT_DIR || "dist",
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: { input: fileURLToPath(new URL("harness.html", import.meta.url)) },
  },
});
