#!/usr/bin/env bash
# kvqgame --headless --clock real end to end over loopback: a tiny game whose LuaLogic sends, on
# load, a GET (through a redirect), a POST over HTTPS trusting the test's certificate, an FTP upload
# with its rename and an FTP download of the uploaded file with a copy. The response handlers print
# what arrived and quit once all four are answered. Nothing leaves 127.0.0.1.
# Usage: bash http_game.sh KVQTOOL KVQGAME SOURCE_DIR SCRATCH_DIR
set -u
tool="$1"; game="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; source="$3"; scratch="$4"
rm -rf "$scratch"; mkdir -p "$scratch/game/ui" "$scratch/servers" "$scratch/local"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
python=/usr/bin/python3

# The servers run until their standard input closes: keep a pipe open to them and close it at exit.
exec 9> >(exec "$python" "$source/tests/support/loopback_servers.py" "$scratch/servers" >"$scratch/servers.log" 2>&1)
stop_servers() { exec 9>&-; }
trap stop_servers EXIT
for _ in $(seq 200); do [ -s "$scratch/servers/ports" ] && break; sleep 0.05; done
if [ ! -s "$scratch/servers/ports" ]; then
  echo "FAIL: the loopback servers did not start: $(cat "$scratch/servers.log")"; exit 1
fi
read -r _ http _ https _ ftp < "$scratch/servers/ports"

# The file sent up and fetched back: binary bytes, a zero byte among them.
printf 'upload\000bytes\377\n' > "$scratch/local/upload.bin"

cat > "$scratch/game/default.cfg" <<'CFG'
[Game]
iconv=GB2312
Debug=false
width=64
height=48
Packet=
MainUI=ui/main.ui
CFG

# The download has no `func`: its answer reaches the default handler name.
cat > "$scratch/script.lua" <<LUA
HTTP = 'http://127.0.0.1:$http'
HTTPS = 'https://127.0.0.1:$https'
FTP = 'ftp://kvq:kvq@127.0.0.1:$ftp'
LOCAL = '$scratch/local'
CA = '$scratch/servers/cert.pem'
answered = 0
function HttpAnswer(res)
  local req = res:getRequest()
  local body = res:getResponseData()
  print(string.format('answer %s ok=%d code=%d body=%s', req.tag, res.IsSuccess, res.nResponseCode,
                      (string.gsub(body, '%z', '<0>'))))
  if res.IsSuccess ~= 1 then print('error ' .. req.tag .. ': ' .. res:getError()) end
  answered = answered + 1
  if answered == 4 then print('all answered'); KVQAPI_Quit() end
end
xxxURLResponeFunc = HttpAnswer
local function Send(kind, tag, func, fill)
  local r = _urlRequest.new()
  r.nRequestType = kind; r.tag = tag; r.func = func
  fill(r)
  CKVQCurl.Instance():send(r)
end
function HttpLoad(w)
  CKVQCurl.Instance():setTimeout(20)
  Send(eRequestGet, 'get', 'HttpAnswer', function(r) r.url = HTTP .. '/redirect' end)
  Send(eRequestPost, 'post', 'HttpAnswer', function(r) r.url = HTTPS .. '/echo'; r.data = 'po\0st'; r.ca = CA end)
  Send(eRequestUploadFile, 'upload', 'HttpAnswer', function(r)
    r.url = FTP .. '/part.bin'; r.strFtpUploadLocalFile = LOCAL .. '/upload.bin'
    r.strFtpUploadAsFile = 'part.bin'; r.strFtpRenameToFile = 'done.bin'
  end)
  Send(eRequestDownloadFile, 'download', '', function(r)
    r.url = FTP .. '/done.bin'; r.strFtpDownloadAsFile = LOCAL .. '/got.bin'
    r.strFtpDownloadRenameFile = LOCAL .. '/copy.bin'
  end)
  print('sent 4')
end
LUA

"$python" - "$scratch/script.lua" "$scratch/game/ui/main.json" <<'PY' || fail "could not write the layout JSON"
import json, sys
script = open(sys.argv[1]).read()
logic = {"class": "LuaLogic", "object": {"Name": "logic", "LayoutRect.RightSide": 1, "LayoutRect.BottomSide": 1,
         "entries": [{"Msg": "OnLoad", "LuaFunc": "HttpLoad", "LuaScript": script}]}}
layout = {"window": {"name": "root", "Status": 1025, "RenderLst": [logic], "LayoutRect.Left": 0,
          "LayoutRect.Right": 64, "LayoutRect.Top": 0, "LayoutRect.Bottom": 48, "children": []}}
json.dump(layout, open(sys.argv[2], "w"), indent=1)
PY
"$tool" layout build "$scratch/game/ui/main.json" "$scratch/game/ui/main.ui" >"$scratch/build.out" 2>&1 ||
  fail "kvqtool layout build failed: $(cat "$scratch/build.out")"

start=$(date +%s%N)
timeout 60 "$game" --root "$scratch/game" --headless --device software --clock real --ticks 600 \
  >"$scratch/game.out" 2>"$scratch/game.err"
rc=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ $rc -eq 0 ] || fail "the game exits $rc: $(cat "$scratch/game.err")"

# Each line once, the answers in the order sent, then the quit.
expected=$(cat <<'OUT'
sent 4
answer get ok=1 code=200 body=hello<0>world
answer post ok=1 code=200 body=po<0>st
answer upload ok=1 code=-1 body=
answer download ok=1 code=-1 body=
all answered
OUT
)
got=$(grep -E '^(sent|answer|error|all answered)' "$scratch/game.out")
[ "$got" = "$expected" ] || fail "printed lines differ:
--- expected
$expected
--- got
$got
--- stderr
$(cat "$scratch/game.err")"
# The quit came from the handlers, well before the 600 ticks (20 s) ran out.
[ $elapsed -lt 15000 ] || fail "the game took $elapsed ms: it did not quit when all were answered"

cmp -s "$scratch/local/upload.bin" "$scratch/servers/ftp/done.bin" || fail "the upload was not stored under its new name"
[ -e "$scratch/servers/ftp/part.bin" ] && fail "the upload's first name is still there after the rename"
cmp -s "$scratch/local/upload.bin" "$scratch/local/got.bin" || fail "the downloaded file differs from the one sent"
cmp -s "$scratch/local/upload.bin" "$scratch/local/copy.bin" || fail "the download's copy differs from the one sent"

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "http_game: all checks passed"
