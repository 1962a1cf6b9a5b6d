import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { uiFonts } from "./boot/build/fonts.ts";

// The three shared vendor chunks that the entry page preloads; everything else
// (screens, the auth client) loads when first needed.
function vendorChunk(id: string): string | undefined {
  if (!id.includes("/node_modules/")) return undefined;
  if (/\/node_modules\/(react|react-dom|scheduler|react-router|cookie|set-cookie-parser)\//.test(id)) return "vendor-react";
  if (/\/node_modules\/@tanstack\//.test(id)) return "vendor-query";
  if (/\/node_modules\/lucide-react\//.test(id)) return "vendor-icons";
  return undefined;
}

export default defineConfig({
  plugins: [react(), uiFonts()],
  build: {
    outDir: process.env.KESTRIM_UI_OUT_DIR || "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    rollupOptions: { output: { manualChunks: vendorChunk } },
  },
  server: { port: 5173, strictPort: true },
  test: {
    environment: "jsdom",
    // A loaded two-core machine renders a lazily loaded screen in seconds, not
    // milliseconds: tests wait for what they check rather than fail on the clock.
    testTimeout: 20_000,
    hookTimeout: 20_000,
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    setupFiles: ["./test/setup.ts"],
    globals: true,
    env: { VITE_SUPABASE_URL: "http://127.0.0.1:8787", VITE_SUPABASE_ANON_KEY: "test-anon-key" },
  },
});
