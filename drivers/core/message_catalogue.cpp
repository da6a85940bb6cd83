// Message catalogue: built-in texts, message files and lookups.
#include "core/message_catalogue.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/run_context.h"

// The built-in catalogue. Display words first, then the numbered texts.
// The Japanese chart-type words are stored in Shift-JIS.
const char* const szErrMsgFile[] = {
    "REPORTDATE=Report Date:",
    "SETLOCALE=English_USA.1252",
    "STRFTIME=%a %b %d %Y %H:%M:%S",
    "CHARTBACKGROUND=<param name=background value=\"beige,black,black\">",
    "CHARTCOLORS=<param name=chartcolors value=\"beige,gold,beige,grayblue,red,green,blue,brown\">",
    "\x97\xd6\x8a\x73=contour",
    "xy=xy",
    "pie=pie",
    "\xbd\xc0\xaf\xb8=stack",
    "\x90\xfc=line",
    "\x96\x5f=bar",
    "\xcf\xaf\xcc\xdf=map",
    "report=report",
    "contour=contour",
    "xy=xy",
    "pie=pie",
    "box=box",
    "stack=stack",
    "line=line",
    "area=area",
    "bar=bar",
    "map=map",
    "Page=Page",
    "Measure=Measure",
    "TRANSPARENT=TRANSPARENT",
    "BLACK=BLACK",
    "WHITE=WHITE",
    "SILVER=SILVER",
    "GRAY=GRAY",
    "DARKGRAY=DARKGRAY",
    "RED=RED",
    "MAROON=MAROON",
    "PINK=PINK",
    "ORANGE=ORANGE",
    "YELLOW=YELLOW",
    "OLIVE=OLIVE",
    "LIME=LIME",
    "GREEN=GREEN",
    "MAGENTA=MAGENTA",
    "PURPLE=PURPLE",
    "CYAN=CYAN",
    "GRAYBLUE=GRAYBLUE",
    "BLUE=BLUE",
    "NAVY=NAVY",
    "BROWN=BROWN",
    "GOLD=GOLD",
    "TOMATO=TOMATO",
    "BEIGE=BEIGE",
    "TAN=TAN",
    "CORAL=CORAL",
    "SQ0000=Connection Failed:VEXO-0000:vexosql command error, number of command = %d not 6.",
    "SQ0001=Error: VEXO-0001: Cannot allocate memory, driver terminated",
    "SQ0002=Error: VEXO-0002: Cannot allocate memory, driver terminated",
    "SQ0004=Error: VEXO-0004: Cannot allocate memory, driver terminated",
    "SQ0040=Error: VEXO-0040:Out of memory",
    "SQ0041=Error: VEXO-0041:Out of memory",
    "SQ0828=Error: VEXO-0828: Internal Error: typeflag=%d, should be between 1-4",
    "SQ0830=Error: VEXO-0830: Driver terminated due to Disk is full,please exit.",
    "SQ0831=Error: VEXO-0831: System error: %.120s",
    "SQ0832=Error: VEXO-0832: No filename Specified",
    "SQ0833=Error: VEXO-0833: Filename do not allow extension",
    "SQ0834=Error: VEXO-0834: Filename do not allow space",
    "SQ0835=Error: VEXO-0835: Filename do not allow two contiguous underscore '__'",
    "SQ0836=Error: VEXO-0836: Filename do not allow # character",
    "SQ0837=Error: VEXO-0837: Too many measures: %d, Max=%d",
    "SQ0838=Error: VEXO-0838: Too many dimension columns: %d, we spport at most %d",
    "SQ0839=Error: VEXO-0839: Please note that a drill-down or N-tier crosstab report can not be generated with only one vertical axis",
    "SQ0840=Error: VEXO-0840: Can't generate drill/ntier crosstab report without break",
    "SQ0841=Error: VEXO-0841: Please note that a drill-down or N-tier report requires a vertical summary for measure fields.  Please double click on your measure fields to select a vertical summary",
    "SQ0842=Error: VEXO-0842: Cannot allocate memory",
    "SQ0400=Connection Failed: Error: VEXO-0400: Data Source not found",
    "cliodb417=Error: VEXO-0417:%s",
    "SQ0031=Error: VEXO-0431: %s",
    "SQ0700=Error: VEXO-0700: decodelogin: unable to open file %s for read.",
    "SQ0701=Error: VEXO-0701: Invalid User Information ",
    "SQ0736=Error: VEXO-0736: Can't create required directory",
    "SQ0737=Error: VEXO-0737: Document root directory is not exist, Create it first",
    "SQ0738=Error: VEXO-0738: Can't open chart html file",
    "SQ0739=Error: VEXO-0739: Wrong command definition file option",
    "SQ0740=Error: VEXO-0740: Can't create report definition file",
    "SQ0751=Error: VEXO-0751: Can't create new file",
    "SQ1111=Error: VEXO-1111: Cannot allocate memory, Please exit (set_rdb_inline)",
    "SQ1112=Error: VEXO-1112: Internal error, row cache (%d) different from row read (%d)",
    "SQ1152=Error: VEXO-1152: Can't create html file",
    "SQ1155=Error: VEXO-1155: Column based XML is not supported in Crosstab",
    "SQ1200=Error: VEXO-1200: Data Source not found",
    "SQ1202=Error: VEXO-1202: Cannot allocate memory, driver terminated",
    "SQ1204=Error: VEXO-1204: Cannot allocate memory, driver terminated",
    "SQ1205=Error: VEXO-1205: Cannot allocate memory, driver terminated",
    "SQ1206=Error: VEXO-1206: Internal error, wrong input command",
    "SQ1207=Error: VEXO-1207: %s",
    "SQ1215=Error: VEXO-1215: Can't create html file(sql_err)",
    "SQ1216=Error: VEXO-1216: Internal error: repfile is not send to server(sql_err)",
    "SQ1222=Error: VEXO-1222: %s",
    "SQ1230=Error: VEXO-1230: Select-list exceed the maximum limit: %d",
    "SQ1237=Error: VEXO-1237: %s",
    "SQ1239=Error: VEXO-1239: Unable to fetch data(ct_fetch):%s",
    "SQ1240=Error: VEXO-1240: Unable to cancel results. Please disconnect your session:%s",
    "SQ1271=Error: VEXO-1271: Internal Error: Missing column input: %s",
    "SQ1272=Error: VEXO-1272: Invalid SQL statement! only select allow here",
    "SQ1290=Error: VEXO-1290: syb_get_a_row(strncpy) failed.",
    "SQ0912=Error: VEXO-0912: Internal error, row cache (%d) different from row read (%d)",
    "SQ0911=Error: VEXO-0911: Cannot allocate memory, Please exit (set_rdb_inline)",
    "SQ0940=Error: VEXO-0940: Can't open rdb file",
    "SQ0770=Error: VEXO-0770: Number of decimal places can't be negative",
    "SQ0778=VEXO-0778:Invalid number format string",
    "SQ0779=VEXO-0779:Invalid date format string",
    "SQ1609=Error: VEXO-1609: Internal error: Summary function column is not a number: %s",
    "SQ1615=Error: VEXO-1615: Internal error,  break columns contain zero or negative column value",
    "SQ1617=Error: VEXO-1617: Internal error: Summary function can't be apply on break column: %s",
    "SQ1620=Error: VEXO-1620: Only one sub report style allow.",
    "SQ1621=Error: VEXO-1621: Substyle Report need to begin at least at second break",
    "SQ1622=Error: VEXO-1622: Only master detail report, form, label, drill, and break style allow in substyle report.",
    "SQ1632=Error: VEXO-1632: Internal error: formula Summary function error: %s",
    "SQ1633=Error: VEXO-1633: Internal error: formula error, break function not defined: %s",
    "SQ1652=Error: VEXO-1652: Too many user defined formulas, Maximum allowed: %d",
    "SQ1653=Error: VEXO-1653: Too many report summary functions, Maximum allowed: %d",
    "SQ1654=Error: VEXO-1654: Too many break summary functions, Maximum allowed: %d",
    "SQ1658=Error: VEXO-1658: Formula output position conflict with another formula output postion at column: %d and break: %d",
    "SQ1675=Error: VEXO-1675: Substyle is not set.",
    "SQ1677=Error: VEXO-1677: Internal error: Wrong summary function name: %s",
    "SQ1690=Error: VEXO-1690: Cannot allocate memory, Please exit",
    "SQ1693=Error: VEXO-1693: Drill Chart could not handle summary functions other than SUM or COUNT",
    "SQ0050=Error: VEXO-0050: Internal error: Wrong input command for getfile",
    "SQ0051=Error: VEXO-0051: Can't open directory %s",
    "SQ0052=Error: VEXO-0052: Stat error",
    "SQ0053=Error: VEXO-0053: Stat error",
    "SQ0054=Error: VEXO-0054: Stat error",
    "SQ0055=Error: VEXO-0055: Stat error",
    "SQ0056=Error: VEXO-0056: Stat error",
    "SQ0057=Error: VEXO-0057: Stat error",
    "SQ1714=Error: VEXO-1714: %.200s",
    "SQ1730=Error: VEXO-1730: Expression is not allowed in comparison",
    "SQ1740=Error: VEXO-1740: Can't create script file",
    "SQ1755=Error: VEXO-1755:Can't open Cube generated log file",
    "SQ0780=Error: VEXO-0780: Internal Error, drill up label can't have blevel = 1",
    "SQ0781=Error: VEXO-0781: Can't create html file",
    "SQ0790=Error: VEXO-0880: Please choose at least one axis.",
    "SQ0796=Error: VEXO-0796: %.200s",
    "SQ0070=Error: VEXO-0070: Can't Open sql file: %s",
    "SQ0071=Error: VEXO-0071: SQL too long, only handle upto %d bytes",
    "SQ0072=Error: VEXO-0072: Can't create sql file",
    "SQ0073=Error: VEXO-0073: Write error, could not write to export SQL file",
    "SQ0311=Error: VEXO-0311: Query returns no row, can't generate cube",
    "SQ0313=Error: VEXO-0313: Can't open drill chart build log file",
    "SQ0314=Error: VEXO-0314: %.200s",
    "SQ0315=Connection Failed:VEXO-0315:vexosql command error, number of command = %d not 6 or 7.",
    "SQ0318=Error: VEXO-0318: Internal error, Column alias is not defined",
    "SQ0320=Error: VEXO-0320: Number of columns (%d) doesn't match number of measures (%d)",
    "SQ0323=Error: VEXO-0323: Can't open combo chart file",
    "SQ0324=Error: VEXO-0324: Combo chart needs %d columns, the select list has %d",
    "SQ0325=Error: VEXO-0325: Can't open combo chart data file",
    "SQ0326=Error: VEXO-0326: An image combo chart can't have axis3",
    "SQ0328=Error: VEXO-0328: Query returns no row, can't generate crosstab report",
    "SQ0329=Error: VEXO-0329: Internal error: cube name is not send to server",
    "SQ0330=Error: VEXO-0330: Cannot allocate memory, driver terminated",
    "SQ0331=Error: VEXO-0331: Too many dimensions, Maximum allowed: %d",
    "SQ0333=Error: VEXO-0333: At least one dimension is required",
    "SQ0334=Error: VEXO-0334: Number of columns (%d) doesn't match dimension and measure columns (%d)",
    "SQ0335=Error: VEXO-0335: Dimension and measure names are required",
    "SQ0336=Error: VEXO-0336: Can't open data file",
    "SQ0337=Error: VEXO-0337: Can't open cube structure file",
    "SQ0338=Error: VEXO-0338: Can't open dimension data file",
    "SQ0339=Error: VEXO-0339: Can't open measure hierarchy file",
    "SQ0340=Error: VEXO-0340: Can't create warehouse build script",
    "SQ0342=Error: VEXO-0342: Dimension value can't be empty",
    "SQ0352=Error: VEXO-0352: Can't create html file",
    "SQ0353=Error: VEXO-0353: User error, Break that has more than one columns must be one-to-one for drill report, just break the columns into separate break level",
    "SQ0354=Error: VEXO-0354: Can't create html file",
    "SQ0355=Error: VEXO-0355: Can't create html file",
    "SQ0356=Error: VEXO-0356: Can't create html file",
    "SQ0357=Connection Failed:VEXO-0357:cs_ctx_alloc failed",
    "SQ0358=Connection Failed:VEXO-0358:cs_init failed",
    "SQ0359=Connection Failed:VEXO-0359:cs_config cs_msg_cb failed",
    "SQ0360=Connection Failed:VEXO-0360:ct_callback for ct_msg_cb failed",
    "SQ0361=Connection Failed:VEXO-0361:ct_callback for srv_msg_cb failed",
    "SQ0362=Connection Failed:VEXO-0362:cs_config for USERDATA failed",
    "SQ0365=Error: VEXO-0365: Can't create image bat file",
    "SQ0366=Error: VEXO-0366: Internal error in extract_file",
    "SQ0367=Error: VEXO-0367: Can't create image bat file",
    "SQ0368=Error: VEXO-0368: Internal error in extract_file",
    "SQ0370=Error: VEXO-0370: Can't open cube build log file",
    "SQ0371=Error: VEXO-0371: Internal error: repfile is not send to server",
    "SQ0372=Error: VEXO-0372: Invalid SQL statement! only select allow here",
    "SQ0373=Error: VEXO-0325: Number of break < sub level",
    "SQ0374=Error: VEXO-0374: Invalid number of columns",
    "SQ0375=Error: VEXO-0375: Need at least one detail column for break report",
    "SQ0380=Error: VEXO-0380: Can't create html file",
    "SQ0382=Error: VEXO-0382: Internal error: drill chart name is not send to server",
    "SQ0383=Error: VEXO-0383: Invalid SQL statement! only select allow here",
    "SQ0384=Error: VEXO-0384: Query returns no row, can't generate chart",
    "SQ0385=Error: VEXO-0385: Can't create report definition file",
    "SQ0388=Error: VEXO-0388: No break columns exist, At least one break column is required",
    "SQ0389=Error: VEXO-0389: Need at least one measure column for drill chart",
    "SQ0391=Error: VEXO-0391: Can't open drill chart structure file",
    "SQ0392=Error: VEXO-0392: Can't open chart data file",
    "SQ0393=Error: VEXO-0393: Can't open measure hierarchy file",
    "SQ0395=Error: VEXO-0395: Can't open dimension hierarchy file",
    "SQ0396=Error: VEXO-0096: Can't open match file",
    "SQ0397=Error: VEXO-0397: Can't open member page",
    "SQ1304=<PRE>Error: VEXO-1304: Cannot allocate memory, driver terminated</PRE>",
    "SQ0174=Error: VEXO-0174: OrbelSQL Configuration file not found, Driver exited",
    "SQ0175=Error: VEXO-0175: OrbelSQL Configuration file error javapath or classpath not found, Driver exited",
    "SQ0176=Error: VEXO-0176: Cannot allocate memory, driver terminated",
    "SQ0177=Error: VEXO-0177: OrbelSQL Configuration file error HTTP_PATH has not set, Driver exited",
    "SQ0178=Error: VEXO-0178: OrbelSQL Configuration file error CGIPATH has not set, Driver exited",
    "SQ0151=Error: VEXO-0151: Connection Failed: ",
    "SQ0152=Error: VEXO-0152: No password",
    "SQ0180=Error: VEXO-0180: Cannot allocate memory, driver terminated",
    "SQ0181=Error: VEXO-0181: Cannot allocate memory(get_command)",
    "SQ0182=Error: VEXO-0182: System error: %s, driver exited  ",
    "SQ0184=Error: VEXO-0184: %.120s Not Found ",
    "SQ0185=Error: VEXO-0185: Database is not connected yet",
    "SQ0186=Error: VEXO-0186: Cannot allocate memory",
    "SQ0188=Error: VEXO-0188: Can't handle more than %d row",
    "SQ0189=Error: VEXO-0189: Cannot allocate memory, Please exit(get_command)",
    "SQ0191=Error: VEXO-0191: Cannot allocate memory, Please exit",
    "SQ0196=Error: VEXO-0196: Cannot allocate memory, Please exit",
    "SQ0197=Error: VEXO-0197: Cannot allocate memory, Please exit",
    "SQ0198=Error: VEXO-0198: Cannot allocate memory, Please exit",
    "SQ0200=Error: VEXO-0200: Cannot allocate memory, Please exit",
    "SQ0201=Error: VEXO-0201: Cannot allocate memory, Please exit",
    "SQ0202=Error: VEXO-0202: %.120s Can't be opened for saving.",
    "SQ0203=Error: VEXO-0203: Can't generate report or chart with negative number of rows",
    "SQ0204=Error: VEXO-0204: Invalid calling frm-end.",
    "SQ0205=Error: VEXO-0205: Cannot allocate memory, Please exit",
    "SQ0206=Error: VEXO-0206: Missing parameter report definition name (eg, frm-start;report1.par).",
    "SQ0207=Error: VEXO-0207: Combo Chart can't ran on 3D, only 2D allows",
    "SQ0208=Error: VEXO-0208: Map Chart can't generate on 3D, only 2D allows",
    "SQ0209=Error: VEXO-0209: %.120s Not Found ",
    "SQ0210=Error: VEXO-0210: %.120s Not Found",
    "SQ0211=Error: VEXO-0211: Connection already established, command ignored",
    "SQ0212=Error: VEXO-0212: Input error: separator ; Not Found",
    "SQ0213=Error: VEXO-0213: Internal error, Unknown Command: %.120s",
    "SQ0214=Error: VEXO-0214: Internal error, Unknown Command %.120s",
    "SQ0215=Error: VEXO-0215: Frame report must have at least one report/chart/cube object.",
    "SQ0218=Error: VEXO-0218: %.120s File Not Saved.",
    "SQ0223=Error: VEXO-0223: Cannot allocate memory",
    "SQ0225=Error: VEXO-0225: User error, Input parameter format error: %s ",
    "SQ0226=Error: VEXO-0226: Combo Chart can't ran on 3D, only 2D allows",
    "SQ0231=Error: VEXO-0231: Map Chart can't generate on 3D, only 2D allow",
    "SQ0232=Error: VEXO-0232: %.120s Not Found",
    "SQ0237=Error: VEXO-0237: %.120s Not Found(parse_img)",
    "SQ0222=Error: VEXO-0222: Internal error, Unknown Command: %.120s",
    "SQ0224=Error: VEXO-0224: %.120s Not Found",
    "SQ0227=Error: VEXO-0227: Can't generate report or chart with negative number of rows",
    "SQ0233=Error: VEXO-0233: Can't generate report or chart with negative number of rows",
    "SQ0234=Error: VEXO-0234: Combo Chart can't ran on 3D, only 2D allows",
    "SQ0235=Error: VEXO-0235: Map Chart can't generate on 3D, only 2D allows",
    "SQ0236=Error: VEXO-0236: Internal error, Unknown Command: %.120s",
    "SQ0238=Error: VEXO-0238: Can't generate report or chart with negative number of rows",
    "SQ0239=Error: VEXO-0239: Combo Chart can't ran on 3D, only 2D allows",
    "SQ0240=Error: VEXO-0240: Map Chart can't generate on 3D, only 2D allows",
    "SQ0241=Error: VEXO-0241: Internal error, Unknown Command: %.120s",
    "SQ0278=Error: VEXO-0278: Can't generate report or chart with negative number of rows",
    "SQ0517=Error: VEXO-0517: Combo Chart can't ran on 3D, only 2D allows",
    "SQ0518=Error: VEXO-0518: Can't generate report or chart with negative number of rows",
    "SQ0522=Error: VEXO-0522: Map Chart can't generate on 3D, only 2D allows",
    "SQ0523=Error: VEXO-0523: Internal error, Unknown Command: %.120s",
    "SQ0242=Error: VEXO-0242: %.120s Not Found",
    "SQ0243=Error: VEXO-0243: User error, Input parameter format error: %s  ",
    "SQ0244=Error: VEXO-0244: Can't generate CSV format in compound html file",
    "SQ0245=Error: VEXO-0245: Cannot allocate memory, Please exit(get_command)",
    "SQ0257=Error: VEXO-0257: Can't generate report or chart with negative number of rows",
    "SQ0264=Error: VEXO-0264: Internal error, Unknown Command: %.120s",
    "SQ0265=Error: VEXO-0265: %.120s Not Found",
    "SQ0277=Error: VEXO-0277: invalid calling blkcmd.",
    "SQ0279=Error: VEXO-0279: empty or null blkcmd.",
    "SQ0282=Error: VEXO-0282: Can't generate CSV format in compound html file",
    "SQ0283=Error: VEXO-0283: Internal error, Unknown Command: %.120s",
    "SQ0515=Error: VEXO-0515: %.120s Not Found ",
    "SQ1326=Error: VEXO-1326: Cannot access null postfix stack; Invalid output",
    "SQ1327=Error: VEXO-1327: Cannot access top of empty postfix stack; Invalid output",
    "SQ1328=Error: VEXO-1328: Cannot access top of empty postfix stack; Invalid output",
    "SQ1329=Error: VEXO-1329: Unrecognized operator encountered; Invalid output",
    "SQ1330=Error: VEXO-1330: Expression begins with misplaced operator; Invalid output",
    "SQ1331=Error: VEXO-1331: Postfix stack push failed; Invalid output",
    "SQ1332=Error: VEXO-1332: Misplaced operator before right parenthesis; Invalid output",
    "SQ1333=Error: VEXO-1333: Missing left parentheses; Invalid output",
    "SQ1334=Error: VEXO-1334: Misplaced operand encountered; Invalid output",
    "SQ1335=Error: VEXO-1335: Misplaced operand encountered; Invalid output",
    "SQ1336=Error: VEXO-1336: Misplaced operator before operator; Invalid output",
    "SQ1337=Error: VEXO-1337: Misplaced operand encountered; Invalid output",
    "SQ1338=Error: VEXO-1338: Postfix stack push failed; Invalid output",
    "SQ1339=Error: VEXO-1339: Misplaced operand encountered; Invalid output",
    "SQ1340=Error: VEXO-1340: Missing right parentheses; Invalid output",
    "SQ1341=Error: VEXO-1341: Null postfix expression encountered; Invalid output",
    "SQ1342=Error: VEXO-1342: Error in initiallizing postfix stack; Invalid output",
    "SQ1343=Error: VEXO-1343: Postfix operand stack push failed; Invalid output",
    "SQ1344=Error: VEXO-1344: Unrecognized postfix operator encountered; Invalid output",
    "SQ1345=Error: VEXO-1345: Non-double postfix operand2 encountered; Invalid output",
    "SQ1346=Error: VEXO-1346: Non-double postfix operand1 encountered; Invalid output",
    "SQ1348=Error: VEXO-1348: Postfix operand stack push failed; Invalid output",
    "SQ1349=Error: VEXO-1349: Non-double postfix result encountered; Invalid output",
    "SQ1350=Error: VEXO-1350: Extra postfix stack member encountered after result; Invalid output",
    "SQ1400=Error: VEXO-1400: Invalid number of columns",
    "SQ1401=Error: VEXO-1401: Internal error: par filename is NULL",
    "SQ1402=Error: VEXO-1402: Parse def file failed(build_parm_form)",
    "SQ1403=Error: VEXO-1403: Internal error: pinput->hrunp is NULL(build_parm_form)",
    "SQ1404=Error: VEXO-1404: Cannot allocate memory, Please exit(build_parm_form)",
    "SQ1405=Error: VEXO-1405: as_cmd is null(build_form_datalist)",
    "SQ1406=Error: VEXO-1406: as_cmd is null(build_form_text)",
    "SQ1407=Error: VEXO-1407: as_cmd is null(build_form_date)",
    "SQ1408=Error: VEXO-1408: as_cmd is null(build_appsrv_select_list)",
    "SQ1409=Error: VEXO-1409: Internal error (parse_def_for_html_runtime)",
    "SQ1410=Error: VEXO-1410: Definition File Not Found (parse_def_for_html_runtime)",
    "SQ1411=Error: VEXO-1411: Too many param= lines, at most %d (parse_def_for_html_runtime)",
    "SQ1412=Error: VEXO-1412: Too many parpos= lines, at most %d (parse_def_for_html_runtime)",
    "SQ1413=Error: VEXO-1413: Invalid par definition file.",
    "SQ1414=Error: VEXO-1414: Internal error: pinput->hrunp is NULL(build_appsrv_parm_form)",
    "SQ1415=Error: VEXO-1415: Can't create second appsrv template file",
    "SQ1416=Error: VEXO-1416: Cannot allocate memory, Please exit(build_appsrv_parm_form)",
    "SQ1417=Error: VEXO-1417: Layout text longer than %d characters",
    "SQ1418=Error: VEXO-1418: A parameter has more than %d fields: %.120s",
    "SQ1419=Error: VEXO-1419: Definition name longer than %d characters",
    "SQ1420=Error: VEXO-1420: A template marker cannot hold \"-->\": %.120s",
    "SQ1421=Error: VEXO-1421: Not a table and column name: %.120s",
    "SQ0284=Error: VEXO-0284: Internal error: repfile is not send to server",
    "SQ0285=Error: VEXO-0285: Can't create html file",
    "SQ0287=Error: VEXO-0287: Can't create bat file",
    "SQ0286=Error: VEXO-0286: Can't create html file",
    "SQ0292=Error: VEXO-0292: Can't create html file",
    "SQ0288=Error: VEXO-0288: Can't create bat file",
    "SQ0289=Error: VEXO-0289: Can't create bat file",
    "SQ0290=Error: VEXO-0290: Can't create bat file",
    "SQ0293=Error: VEXO-0293: Can't create bat file",
    "SQ0294=Error: VEXO-0294: Can't create bat file",
    "SQ0295=Error: VEXO-0295: Can't create bat file",
    "SQ0296=Error: VEXO-0296: Can't create bat file",
    "SQ0291=Error: VEXO-0291: Internal error: repfile is not send to server",
    "SQ0569=Error: VEXO-0569: Schedule report command too long > %d",
    "SQ0570=Error: VEXO-0570: Can't alloc memory to schedule report",
    "SQ0301=Error: VEXO-0301: %.120s Not Found",
    "SQ0303=Error: VEXO-0303: %.120s Not Found",
    "SQ0304=Error: VEXO-0304: Definition file might be bad, can't load this file",
    "SQ0305=Error: VEXO-0305: %.80s Not Found",
    "SQ0306=Error: VEXO-0306: Definition file might be bad, can't load this file",
    "SQ0307=Error: VEXO-0307: Cannot load this definition file",
    "SQ1800=Error: VEXO-1800: Can't open csv file, pdf not generated",
    "SQ1801=Error: VEXO-1801: Query returns no row, can't generate pdf",
    "SQ1802=Error: VEXO-1802: Query returns no row, can't generate xml",
    "SQ1500=VEXO-1500: cs_config cs_msg_cb failed",
    "SQ1501=VEXO-1501: ct_callback for ct_msg_cb failed",
    "SQ1502=VEXO-1502: ct_callback for srv_msg_cb failed",
    "SQ1503=VEXO-1503: cs_config for USERDATA failed",
    "SQ1504=Error: VEXO-1504: Unable to complete combine command: %s.",
    "SQ1505=Error: VEXO-1505: Unable to add user's data source: %s. Reason: %s",
    "SQ1506=Error: VEXO-1506: Unable to add user's data source: %s. Reason: %s",
    "SQ1508=Error: VEXO-1508: Unable to remove user's data source: %s. Reason: %s",
    "SQ1509=Error: VEXO-1509: Unable to add user's group: %s. Reason: %s",
    "SQ1510=Error: VEXO-1510: Unable to remove user's group: %s. Reason: %s",
    "SQ1511=Error: VEXO-1511: Unable to remove group's sub-group: %s. Reason: %s",
    "SQ1512=Error: VEXO-1512: Unable to Edit group: %s. Reason: %s",
    "SQ1513=Error: VEXO-1513: Unable to edit user: %s. Reason: %s",
    "SQ1514=Error: VEXO-1514: Unable to create user: %s. Reason: %s",
    "SQ1515=Error: VEXO-1515: Unable to create group: %s. Reason: %s",
    "SQ1516=Error: VEXO-1516: Unable to add group's sub-group: %s Reason: input data errors",
    "SQ1517=Error: VEXO-1517: Unable to add %s to %s; Reason: Cyclical group hierarchy not allowed",
    "SQ1518=Error: VEXO-1518: Unable to add group's sub-group: reason: %s",
    "SQ1522=Error: VEXO-1522: Unable to add group's sub-group: %s Reason: input data errors",
    "SQ1523=Error: VEXO-1523: Unable to add %s to %s; Reason: Cyclical group hierarchy not allowed",
    "SQ1524=Error: VEXO-1524: Unable to add group's sub-group: %s:%s reason: %s",
    "SQ1600=Error: VEXO-0600: Can't create dimension hierarchy file",
    "SQ1601=Error: VEXO-0601: A dimension hierarchy can't have more than 3 columns",
    "SQ1602=Error: VEXO-0602: Can't create dimension hierarchy file",
    "SQ1604=Error: VEXO-0604: Cannot allocate memory, Please exit",
    "SQ1605=Error: VEXO-0605: Can't create dimension hierarchy file",
    "SQ1606=Error: VEXO-0606: Drill chart measures must be Sum, Count or Distinct count",
    "SQ1607=Error: VEXO-0607: Drill chart has no measure at its last break level",
    "SQ2000=List of Reports:",

    // Installation checks of this server (configuration file).
    "SQ0169=Error: VEXO-0169: OrbelSQL Configuration file error COOKIE_KEY is not 16 hexadecimal digits, Driver exited",
    "SQ0170=Error: VEXO-0170: OrbelSQL Configuration file error %.80s is too long, Driver exited",
    "SQ0179=Error: VEXO-0179: OrbelSQL Configuration file error COOKIE_KEY has not set, Driver exited",
};
// Taken from the array itself, so added entries are counted without a change here. Both the index
// and the pool builder loop up to it.
const size_t szErrMsgFileCount = sizeof(szErrMsgFile) / sizeof(szErrMsgFile[0]);

namespace {

// Marks a record whose pool is loaded. sqgetmsg, sqInitMessagePool and sqfree compare the record's
// tag with it, and an empty tag means that the built-in index answers.
constexpr std::string_view kTag = "MSGCTX";
// not_found skips the first 9 characters of this text, so a change to the "Error: %s" prefix needs
// a change there too.
constexpr const char* kNotFound = "Error: %s - unknown message or fail to get message from message file\n";

// Built-in texts by key (the first entry of a key wins, as in a pool search).
const std::unordered_map<std::string_view, std::string_view>& builtin_index() {
    // Built on the first call and kept until the program ends. The views point into the string
    // literals of szErrMsgFile, so no text is copied and none can dangle.
    static const auto* index = [] {
        auto* m = new std::unordered_map<std::string_view, std::string_view>();
        for (size_t i = 0; i < szErrMsgFileCount; ++i) {
            std::string_view entry = szErrMsgFile[i];
            // The split is at the first '=', because texts may contain more of them: the entry
            // "CHARTBACKGROUND=<param name=background ..." has the key CHARTBACKGROUND and keeps
            // the later signs in its text.
            size_t eq = entry.find('=');
            if (eq == std::string_view::npos) continue;
            // emplace leaves an existing key alone. "xy" and "pie" occur twice in the array, and
            // their second entries are ignored.
            m->emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        return m;
    }();
    return *index;
}

// Keys whose text is a strftime format, never a printf format.
bool is_time_format_key(std::string_view key) { return key == "STRFTIME"; }

// The printf conversions of `text`, each as written ("%s", "%.120s", "%d").
// Returns false for %n, positional or '*' arguments and unknown conversions.
bool conversion_directives(std::string_view text, std::vector<std::string>& out) {
    // Walks the text once and collects the conversions in order of appearance, because
    // msg_format_compatible compares them position by position. On a false return `out` may hold
    // those found so far.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        size_t start = i++;
        // "%%" prints a percent sign and takes no argument, so it is not collected. `i` already
        // stands on the second sign, and the loop step moves past it.
        if (i < text.size() && text[i] == '%') continue;
        while (i < text.size() && std::strchr("-+ #0123456789.hlLqjzt", text[i])) ++i;
        // The text ended inside a conversion, as in "100%" or "%.12", so there is no conversion
        // letter to compare.
        if (i >= text.size()) return false;  // unterminated
        if (!std::strchr("diouxXeEfFgGaAcsp", text[i])) return false;  // %n, '*', '$' and the unknown
        // Flags, width, precision and length are kept with the letter: for "%.120s" the six
        // characters from '%' to 's' are stored, so a different precision counts as a different
        // conversion.
        out.emplace_back(text.substr(start, i - start + 1));
    }
    return true;
}

// Gives the message record to work on and creates it on first use, so a context needs no set-up
// before its first lookup. The context owns its record. Calls with a null context share one static
// record, and therefore one reply buffer.
MSGCTX& record_of(RunContext* ctx) {
    static MSGCTX orphan;  // lookups without a run context
    if (!ctx) return orphan;
    if (!ctx->msgctx) ctx->msgctx = std::make_unique<MSGCTX>();
    return *ctx->msgctx;
}

// Stores `text` (cut to fit the reply buffer) with an optional line feed.
const char* set_reply(MSGCTX& msg, std::string_view text, bool lf) {
    // One place is set aside for the terminating NUL and another for the line feed if wanted. With
    // a reply_size of 100, the text may have 99 characters, or 98 with a line feed. A size of zero
    // or less falls back to kMsgReplySize.
    size_t room = static_cast<size_t>(msg.reply_size > 0 ? msg.reply_size : kMsgReplySize) - 1;
    if (lf) --room;
    // The reply is a copy held in the record. The returned pointer is good until the next lookup
    // on the same record, which overwrites it, so a caller that needs two texts at once has to
    // copy the first.
    msg.reply.assign(text.substr(0, room));
    if (lf) msg.reply.push_back('\n');
    return msg.reply.c_str();
}

// The key is joined in by hand rather than through printf, so a '%' inside a key is copied as it
// stands. For the key "ABC" the reply begins "Error: ABC - unknown message". No further line feed
// is asked for, since the text already ends with one.
const char* not_found(MSGCTX& msg, const char* key) {
    std::string text = "Error: ";
    text += key ? key : "";
    // 9 is the length of "Error: %s", so what is appended starts at the blank before the dash.
    text += std::string_view(kNotFound).substr(9);  // the text after "Error: %s"
    return set_reply(msg, text, false);
}

// Finds `key` in a catalogue text: at the start or after a line feed, followed by '='.
bool find_in_pool(std::string_view pool, std::string_view key, std::string_view& text) {
    // `pos` stands at the start of a line throughout. A key that appears inside another message's
    // text is therefore not taken for an entry, and the first matching line wins.
    size_t pos = 0;
    while (pos <= pool.size()) {
        // The size test guards the read of the character after the key. The '=' test keeps a key
        // from matching a longer one: "SQ000" does not match the line "SQ0001=...".
        if (pool.compare(pos, key.size(), key) == 0 && pos + key.size() < pool.size() &&
            pool[pos + key.size()] == '=') {
            size_t start = pos + key.size() + 1;
            // Stopping at a carriage return as well keeps it out of the text when the message file
            // has CR LF line ends.
            size_t end = pool.find_first_of("\r\n", start);
            if (end == std::string_view::npos) end = pool.size();
            text = pool.substr(start, end - start);
            return true;
        }
        // Moves to the next line. After a final line feed `pos` equals the pool size, which
        // compare still accepts, and the search then ends for want of another line feed.
        size_t nl = pool.find('\n', pos);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return false;
}

// True for a language code or file name usable as one folder entry.
bool safe_file_component(std::string_view name) {
    // The name is appended to the server folder path by init_nls, so an empty name or a dot name
    // would address a folder instead of a file.
    if (name.empty() || name == "." || name == "..") return false;
    // Two dots are refused anywhere in the name, so "a..b" is turned down as well, although it
    // would be a valid file name.
    if (name.find("..") != std::string_view::npos) return false;
    // The bytes are read as unsigned. With a signed char, bytes from 0x80 up would be negative and
    // fall under the < 0x20 test, and names with non-ASCII letters would be refused.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

// Folds only the ASCII letters and does not consult the locale. That matters here because it
// compares the very text that names a locale; bytes outside A to Z have to match exactly.
bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Returns the built-in text straight from its literal, or null for a null or unknown key. Unlike
// sqgetmsg it uses no record, so the pointer stays valid and later lookups do not change it.
const char* sqbuiltin(const char* key) {
    if (!key) return nullptr;
    const auto& index = builtin_index();
    auto it = index.find(key);
    // data() can serve as a C string because each stored view runs to the end of its literal,
    // where the NUL stands.
    return it == index.end() ? nullptr : it->second.data();
}

// Tells whether a file text can stand in as a printf format for the built-in one, whose arguments
// the callers supply. Its conversions must be the leading ones of the built-in text, spelled the
// same. Against "%s to %s", a file text with one "%s" passes, while one with "%d" or three "%s"
// does not.
bool msg_format_compatible(const char* file_text, const char* builtin_text) {
    std::vector<std::string> file_directives, builtin_directives;
    // A file text that cannot be parsed, for instance one with %n or a '*' width, is refused
    // whatever the built-in text looks like.
    if (!conversion_directives(file_text ? file_text : "", file_directives)) return false;
    // When the built-in text itself cannot be parsed there is nothing to compare with, so only a
    // file text without conversions is accepted.
    if (!conversion_directives(builtin_text ? builtin_text : "", builtin_directives)) return file_directives.empty();
    // More conversions than the built-in text has would make printf read arguments that were not
    // passed. Fewer are harmless, as printf ignores surplus arguments.
    if (file_directives.size() > builtin_directives.size()) return false;
    for (size_t i = 0; i < file_directives.size(); ++i)
        if (file_directives[i] != builtin_directives[i]) return false;
    return true;
}

// Looks a key up in the record's pool, or in the built-in index while no pool is loaded, and
// leaves the answer in the record's reply buffer. It does not return null: an unknown key yields
// the "unknown message" text. A non-zero `lf` adds a line feed to a text that was found.
const char* sqgetmsg(RunContext* ctx, const char* key, int lf) {
    MSGCTX& msg = record_of(ctx);
    // An empty key is answered before any search, since in the pool it would match a line that
    // begins with '='. The notice goes to standard output and the caller still gets a usable text.
    if (!key || !*key) {
        std::printf("getsqmsg ERROR 1203 - msgid is null string\n");
        std::fflush(stdout);
        return not_found(msg, key);
    }
    // Not loaded: the built-in catalogue answers.
    if (msg.tag != kTag) {
        // A built-in entry ends at its string end; the pool would end it at a line break.
        const auto& index = builtin_index();
        // Reached before init_nls has run and after sqfree, so messages can be produced at any
        // stage of the program.
        auto it = index.find(key);
        if (it == index.end()) return not_found(msg, key);
        std::string_view text = it->second;
        // Without a line break find_first_of gives npos, and substr then keeps the whole text.
        text = text.substr(0, text.find_first_of("\r\n"));
        return set_reply(msg, text, lf != 0);
    }
    std::string_view text;
    // The view is bounded by pool_length, so this field has to be kept equal to the pool's size
    // wherever the pool is filled.
    std::string_view pool(msg.pool.data(), static_cast<size_t>(msg.pool_length));
    // A key missing from a loaded message file is reported as unknown; the built-in text is not
    // used in its place. A message file therefore needs every key that is to be displayed.
    if (!find_in_pool(pool, key, text)) return not_found(msg, key);
    // Only texts from a file are checked, as a pool made of the built-in entries matches them by
    // construction. STRFTIME is exempt because its letters belong to strftime: %Y, for one, is no
    // printf conversion and would make the check fail.
    if (msg.from_file && !is_time_format_key(key)) {
        // The view into the pool has no NUL at its end, while the check takes C strings, hence the
        // copy.
        std::string file_text(text);
        const char* builtin = sqbuiltin(key);
        // A key that exists only in the file is compared with an empty text, so it passes as long
        // as it has no conversions.
        if (!msg_format_compatible(file_text.c_str(), builtin ? builtin : "")) {
            // There is no built-in text to fall back on here, so the entry is treated as if it
            // were not in the file.
            if (!builtin) return not_found(msg, key);
            // The caller's arguments fit the built-in format, so it replaces the file's text. The
            // user sees the message in the built-in wording instead of the file's language.
            text = builtin;
        }
    }
    return set_reply(msg, text, lf != 0);
}

// Reads a whole file into `contents` and returns 0, or returns a code from 1500 to 1508 for the
// step that failed and describes it in `diag`. On every failure `contents` is left empty; on
// success `diag` is not touched.
int sqreadfile(const std::string& path, std::string& contents, std::string& diag) {
    contents.clear();
    // Binary mode keeps the bytes as they are, so the count read can be compared with the size
    // from fstat.
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        diag = "Error: can't open file " + path + " (errno " + std::to_string(errno) + ")";
        return 1500;
    }
    struct stat st {};
    if (fstat(fileno(fp), &st) != 0) {
        // The text is put together before fclose, which may itself change errno. The read failure
        // further down keeps the same order.
        diag = "Error: can't get size of file " + path + " (errno " + std::to_string(errno) + ")";
        std::fclose(fp);
        return 1502;
    }
    // An empty file counts as a failure, so initsqmsg falls back to the built-in catalogue rather
    // than loading a pool without any message.
    if (st.st_size <= 0) {
        diag = "Error: file " + path + " is empty (errno " + std::to_string(errno) + ")";
        std::fclose(fp);
        return 1504;
    }
    try {
        // The string gets its full size first because fread writes directly into its storage. The
        // size comes from a file, so running out of memory is handled as a normal failure with its
        // own code.
        contents.assign(static_cast<size_t>(st.st_size), '\0');
    } catch (const std::bad_alloc&) {
        // ENOMEM is named directly, as a bad_alloc exception does not promise to set errno.
        diag = "Error: can't allocate memory for file " + path + " (errno " + std::to_string(ENOMEM) + ")";
        std::fclose(fp);
        contents.clear();
        return 1506;
    }
    // A count below the size covers both a read error and a file that became shorter after fstat.
    size_t got = std::fread(contents.data(), 1, contents.size(), fp);
    if (got != contents.size()) {
        diag = "Error: can't read file " + path + " (errno " + std::to_string(errno) + ")";
        std::fclose(fp);
        contents.clear();
        return 1508;
    }
    std::fclose(fp);
    // The text ends at its first NUL, as the catalogue is a C text.
    contents.resize(std::strlen(contents.c_str()));
    // By now the contents may be shorter than the file, since anything after a first NUL has been
    // cut off. A file that begins with a NUL gives an empty text and still returns 0.
    return 0;
}

// Fills the record with the built-in catalogue as one text. A record that is already loaded is
// left as it is, so switching from a file to the built-in texts needs sqfree first.
void sqInitMessagePool(MSGCTX* msg) {
    if (!msg || msg->tag == kTag) return;
    msg->pool.clear();
    // Each entry is closed with a line feed because find_in_pool recognises a key only at the
    // start of the pool or after one.
    for (size_t i = 0; i < szErrMsgFileCount; ++i) {
        msg->pool += szErrMsgFile[i];
        msg->pool += '\n';
    }
    msg->pool_length = static_cast<int>(msg->pool.size());
    // Switches off the format check in sqgetmsg, which would compare these texts with themselves.
    msg->from_file = false;
    msg->reply_size = kMsgReplySize;
    // Set once the pool and its length agree, since the tag is what makes sqgetmsg search the
    // pool.
    msg->tag = kTag;
}

// Loads the message file at `path`, or the built-in catalogue when the path is empty or the file
// cannot be read. Either way the record ends up loaded and the result is 0; the reason for a
// failed read stays in the local `diag` and is not passed on. `msg` must not be null.
int initsqmsg(MSGCTX* msg, const std::string& path) {
    // The path is recorded even when the built-in catalogue is used in the end, so `mfile` tells
    // what was asked for; `from_file` tells what was loaded.
    msg->mfile = path;
    std::string contents, diag;
    // The empty path is tested first, so no attempt is made to open it. init_nls passes an empty
    // path on purpose for names it does not accept.
    if (path.empty() || sqreadfile(path, contents, diag) != 0) {
        // This does nothing for a record that is still tagged. Such a record would keep its former
        // pool, so callers release it with sqfree beforehand, as init_nls does.
        sqInitMessagePool(msg);
    } else {
        // The text is moved and not copied; `contents` is not used afterwards.
        msg->pool = std::move(contents);
        msg->from_file = true;
        msg->tag = kTag;
    }
    // Needed for the file branch, which has not set the length. For the built-in branch it repeats
    // the value already there.
    msg->pool_length = static_cast<int>(msg->pool.size());
    msg->reply_size = kMsgReplySize;
    msg->tag = kTag;
    return 0;
}

// Returns the record to the unloaded state, in which sqgetmsg answers from the built-in index.
// Null and unloaded records are ignored, so calling it twice does no harm. The record itself is
// not deleted, and `reply` is left alone, so the text returned last can still be read.
void sqfree(MSGCTX* msg) {
    if (!msg || msg->tag != kTag) return;
    // Clearing the tag is what marks the record as unloaded; without it, sqgetmsg would go on
    // searching the emptied pool and find nothing.
    msg->tag.clear();
    msg->mfile.clear();
    msg->language_text.clear();
    msg->pool.clear();
    // clear() keeps the storage, so this asks for the memory of the whole catalogue to be given
    // back.
    msg->pool.shrink_to_fit();
    msg->pool_length = 0;
    msg->from_file = false;
}

// Does the same for the record of a context. It tests for the record instead of going through
// record_of, which would create one just to empty it.
void sqfree(RunContext* ctx) {
    if (ctx && ctx->msgctx) sqfree(ctx->msgctx.get());
}

// Chooses the message file, loads it and derives language_kind from it. The choice goes from the
// `language` argument to the DEFAULT_LANGUAGE setting and then to VEXOSQL_EN.MSG. A file that
// cannot be read leads to the built-in catalogue, so messages are available afterwards in each
// case. `ctx` must not be null, as its home folder is read.
int init_nls(RunContext* ctx, const char* language) {
    MSGCTX& msg = record_of(ctx);
    sqfree(&msg);
    // Resets the fields that sqfree leaves, the reply among them. Texts obtained from sqgetmsg
    // earlier must not be used after this point.
    msg = MSGCTX{};

    // Works on a copy, so ctx->home keeps its trailing separators.
    std::string home = ctx->home;
    while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.pop_back();
    // With the separators removed there is exactly one before "server": "/data/home//" gives
    // "/data/home/server/".
    const std::string server = home + "/server/";

    std::string lang = language ? language : "";
    std::string mfile;
    // Separates two cases that both leave `mfile` empty: a name was given but refused, which leads
    // to the built-in catalogue, and no name was given, which leads to the default file.
    bool chosen = false;
    if (!lang.empty()) {
        // A language that cannot name a file in the server folder reads no file.
        mfile = safe_file_component(lang) ? server + "vexosql_" + lang + ".msg" : std::string();
        // Set for a refused language code as well, so the default file does not replace it further
        // down. For the code "fr" the path ends in "vexosql_fr.msg".
        chosen = true;
    } else {
        std::string conf;
        // Lines already held by the context take precedence, and vexonls.conf is then not opened.
        if (!ctx->language_lines.empty()) {
            conf = ctx->language_lines;
        } else {
            std::string diag;
            // A missing or unreadable configuration file is no error: the empty text skips the
            // block below and the default file is used.
            if (sqreadfile(server + "vexonls.conf", conf, diag) != 0) conf.clear();
        }
        if (!conf.empty()) {
            // The whole configuration text is kept in the record, not just the setting searched
            // for next.
            msg.language_text = conf;
            // The word is searched anywhere in the text, not only at the start of a line, and its
            // first occurrence counts.
            size_t pos = conf.find("DEFAULT_LANGUAGE");
            if (pos != std::string::npos) {
                pos += std::strlen("DEFAULT_LANGUAGE");
                while (pos < conf.size() && conf[pos] == ' ') ++pos;
                // The name runs to the end of the line, so blanks behind it become part of the
                // file name.
                size_t end = conf.find_first_of("\r\n", pos);
                // The line "DEFAULT_LANGUAGE  vexosql_ja.msg" yields "vexosql_ja.msg". Here the
                // setting holds a complete file name, whereas the `language` argument is a code
                // that is put between "vexosql_" and ".msg".
                std::string name = conf.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
                // The name comes from a text that can be edited, so it passes the same check as a
                // language code before it is joined to the folder.
                mfile = safe_file_component(name) ? server + name : std::string();
                chosen = true;
            }
        }
    }
    // Reached with no language argument and no DEFAULT_LANGUAGE setting.
    if (!chosen) mfile = server + "VEXOSQL_EN.MSG";

    // Held aside while the catalogue is loaded and put back afterwards, so the configuration text
    // stays with the record whichever catalogue is loaded.
    std::string language_text = std::move(msg.language_text);
    int rc = initsqmsg(&msg, mfile);
    msg.language_text = std::move(language_text);
    // A character set chosen earlier is kept, which also holds for later calls through reset_nls.
    if (ctx->charset.empty()) ctx->charset = "ISO-8859-1";
    if (rc == 0) {
        std::string_view setlocale_text;
        // The pool is searched directly and not through sqgetmsg, so the reply buffer is not
        // touched and no format check is applied to the locale name.
        std::string_view pool(msg.pool.data(), static_cast<size_t>(msg.pool_length));
        // Cleared first, so a value from a former language does not survive when SETLOCALE is
        // missing or names another locale.
        ctx->language_kind = 0;
        if (find_in_pool(pool, "SETLOCALE", setlocale_text)) {
            // The built-in catalogue has exactly this text, so falling back to it gives
            // language_kind 1.
            if (equals_nocase(setlocale_text, "English_USA.1252"))
                ctx->language_kind = 1;
            else if (equals_nocase(setlocale_text, "Japanese_Japan.932"))
                ctx->language_kind = 2;
        }
    }
    return rc;
}

// Changes the language of a running context. Texts returned by sqgetmsg before the call are no
// longer valid, since init_nls replaces the whole record, and language_kind is worked out anew. A
// null `language` selects by configuration again.
int reset_nls(RunContext* ctx, const char* language) {
    sqfree(ctx);
    return init_nls(ctx, language);
}
