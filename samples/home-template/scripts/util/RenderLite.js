// Inlined into every report page: the click handlers of the page links, for
// a page opened without the web folder's Render.js.
if (typeof zelkHREF_613 != "function") {
  window.zelkHREF_613 = function (anchor) { return true; };
}
if (typeof zelkHREF != "function") {
  window.zelkHREF = function (anchor) { return true; };
}
