// Page script of the report pages, served as /vexorbl/scripts/util/Render.js.
// Links that the report server hides in a login cookie call these click
// handlers; without the CGI programs of a full installation the link is
// followed as written.
function zelkHREF_613(anchor) {
  return true;
}
function zelkHREF(anchor) {
  return true;
}
