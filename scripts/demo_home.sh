#!/bin/sh
# Makes a demo home folder from samples/home-template with the programs of a
# build folder, the demo SQLite database and the repository, runs the sample
# report in it and tells where the report is and how to look at it.
# usage: sh scripts/demo_home.sh BUILD_DIR HOME_DIR
# (the web folder for the local web server is made beside HOME_DIR as "web")
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
home=${2:?home folder}
mkdir -p "$home"
home=$(cd "$home" && pwd)
cd "$top"

rm -rf "$home"
mkdir -p "$home/server/batch" "$home/morvelta/user" "$home/morvelta/tmp"
cp -R samples/home-template/. "$home/"
# The programs the server starts (mail, scheduling scripts) and the name the
# scheduled jobs run the batch form by.
mkdir -p "$home/bin"
for tool in vexomail postie atlist atlistu batlist; do
  cp "$build/tools/$tool" "$home/bin/"
done
ln -s "$build/vexosql10s" "$home/bin/vexosql"
# The engine launcher stands where JAVAPATH points.
cp "$build/tools/vexoengine" "$home/bin/vexoengine"
sed -i "s|^JAVAPATH=.*|JAVAPATH=$home/bin/vexoengine|" "$home/morvelta/admin/orbelsql.cfg"
# It holds COOKIE_KEY: readable by the server's own user only.
chmod 600 "$home/morvelta/admin/orbelsql.cfg"
sqlite3 "$home/demo.db" < samples/demo_db.sql
chmod 600 "$home/demo.db"
# The repository: the install step's tables and the demo rows.
sqlite3 "$home/repository.db" < platform/repository_sqlite.sql
sqlite3 "$home/repository.db" < samples/demo_repository.sql
chmod 600 "$home/repository.db"
{
  echo "default sqlite:$home/demo.db"
  echo tiger | "$build/tools/vexodslogin" default scott
  echo "repo sqlite:$home/repository.db"
  echo repopw | "$build/tools/vexodslogin" repo repoadmin
} > "$home/server/datasources"
chmod 600 "$home/server/datasources"
echo repoadmin/repopw@repo | "$build/tools/vexopw" "$home"

echo "== report server session (the lines sent are in samples/demo_report.txt)"
# The session ends with "exit", after which the server's status is 1.
status=0
(cd "$home" && "$build/vexosql10s" "VEXOHOME=$home" < "$top/samples/demo_report.txt") || status=$?
[ "$status" -le 1 ]
echo
echo "== the report"
ls -1 "$home/morvelta/user/scott/html/"
echo
echo "== registered in the repository"
sqlite3 "$home/repository.db" "SELECT NAME, TYPE, MODIFIED FROM PRES"
echo
# A folder whose one entry "vexorbl" is the demo home: a web server over it
# answers the pages' links, images and scripts as the web front end would.
web=$(dirname "$home")/web
rm -rf "$web"
mkdir -p "$web"
ln -s "$home" "$web/vexorbl"
echo
echo "The report is in $home/morvelta/user/scott/html/"
echo "(sales_by_region.html and its pages; its CSV copy sales_by_region.csv is beside it)."
echo
echo "To look at it as the browser front end shows it, start a local web server"
echo "whose /vexorbl/ is the demo home:"
echo "    python3 -m http.server 8000 --bind 127.0.0.1 --directory $web"
echo "and open its first page:"
echo "    http://127.0.0.1:8000/vexorbl/morvelta/user/scott/html/sales_by_region.html"
