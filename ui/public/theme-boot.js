// Applies the stored appearance before the first paint. A separate file because
// the shell's content security policy allows no inline script.
(function () {
  try {
    var t = localStorage.getItem("kestrim.theme");
    if (t !== "light" && t !== "dark") t = "system";
    var dark = t === "dark" || (t === "system" && window.matchMedia("(prefers-color-scheme: dark)").matches);
    if (dark) document.documentElement.classList.add("dark");
  } catch (e) {
    // Storage blocked: the page stays light.
  }
})();
