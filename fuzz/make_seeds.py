#!/usr/bin/env python3
"""Writes the hand-made seed files of fuzz/corpus/<target>/ (run from anywhere).

Seeds are small valid and invalid inputs; files named crash-*, timeout-* or regress-*
(regression cases found by fuzzing) are never touched."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# --- group reader: group NMLTEST (I, X, IV(5), XV(8), XM(3,4))
NML = {
    "valid-all": "TITLE LINE\n&NMLTEST I=3, X=1.5, IV=1,2,3,4,5, XV=8*0.25, XM(2,3)=7 /\n",
    "valid-ranges": "T\n $nmltest xm(1:2,3:4) = 1, 2, 3, 4 iv(2:3)=9 9 xv(4)=1.5e3, -2D-2 &end\n",
    "valid-nulls": "T\n&NMLTEST XV = 2*, 0.7, , 3*1 IV=5*-7 ! comment\n x=.5 /\n",
    "valid-empty": "T\n&NMLTEST /\n",
    "valid-other-groups": "T\n&OTHER A=1 /\n&NMLTEST I=+12 /\n&NMLTEST I=99 /\n",
    "valid-lines": "T\r\n&NMLTEST\r\n I =\r\n 4,\r\n XV(8) = 1E38\r\n$END\r\n",
    "err-missing": "T\n&NMLOTHER I=1 /\n",
    "err-unknown": "T\n&NMLTEST J=1 /\n",
    "err-subscript": "T\n&NMLTEST XM(4,1)=1 /\n",
    "err-range": "T\n&NMLTEST IV(3:2)=1 /\n",
    "err-too-many": "T\n&NMLTEST IV=1,2,3,4,5,6 /\n",
    "err-conversion": "T\n&NMLTEST I=1.5 /\n",
    "err-real": "T\n&NMLTEST X=1E39 /\n",
    "err-int-overflow": "T\n&NMLTEST I=2147483648 /\n",
    "err-unterminated": "T\n&NMLTEST I=1,\n",
    "err-syntax": "T\n&NMLTEST I 1 /\n",
    "err-paren": "T\n&NMLTEST IV(1=1 /\n",
    "err-repeat": "T\n&NMLTEST IV=0*1 /\n",
    "err-marker": "T\n&NMLTEST I=1 &NMLNEXT /\n",
}
for k, v in NML.items():
    put("namelist", k, v)

# --- the plant file: every variable of every group
GROUPS = [
    ("NMLGEN", "IFOUT = 50*0, ISOUT(1) = 33, DELT = 0.25"),
    ("NMLLOC", "ALAT=34.897, ALONG=117.022, ZONE=8, IFLAGP=0"),
    ("NMLCOEF", "NX=7, ELR=0,5,15,25,45,65,89.5, NY=7, AZR=0,30,60,75,90,110,130,\n"
                " FR=7*0, 0.289,0.287,0.286,0.326,0.286,0.32,0.319, FR(3,1:7)=7*0.47,\n"
                " FR(4:7,1)=0.578,0.638,0.658,0.678"),
    ("NMLCOLF", "FS=589000, TLIML=0, TLIMU=120, ELIM=0, WSLIM=16, RFLCTY=1.0, NEFWS=8,\n"
                " WSX=0,2,4,6,8,10,12,13.4, WSEF=8*1.0"),
    ("NMLRCVR", "EPS=0.948, RS=365, ALPHAR=1.0, TREQD=0, EREQD=15, RMF=0.1, NXLR=7,\n"
                " WXLR=0,2,4,6,8,10,12, PLXLR=7*27.4, IFILL=2, EXFAC=0"),
    ("NMLPIPE", "NXLP=9, TXLP=-22,-4,14,32,50,68,86,104,122,\n YXLP=0.0003473, 0.0003393, "
                "0.0003313, 0.0003232, 0.0003152, 0.0003071, 0.0002991, 0.0002911, 0.000283"),
    ("NMLTRBN", "TBHWS=12, TBWCS=72, TPFSL=265, TMFS=0.25, ESMIN1=25, ESMIN2=25, ESMAX1=25,\n"
                " ESMAX2=330, SDH=0.2, SDW=0.24, SDC=0.4, RDH=0.55, RDW=1.1, RDC=3.33,\n"
                " NREPSS=6, NCEPSS=4, REPSS=0.2907,0.5239,0.7563,1.0, CEPSS=30,40,50,60,70,80,\n"
                " FEPSS=6*0.3598, 6*0.3992, 6*0.4148, 6*0.4183"),
    ("NMLSTRG", "PTSMAX=375, PFSMAX=270, PTSMIN=0, PFSMIN=0, EMAX=330, EMIN=0, ES=0,\n"
                " A=0,0,0, CLF=0, DLF=0.14, TNKLF=0.1, LS=1, REFPC=264, TSTCR=0, ESTCR=0,\n"
                " TSTDR=0.25, ESTDR=0, PWARMC=375, PWARMD=30"),
    ("DISPATCH", "IDISP=0, TSTUR=1.25, PSTFR=0.5, IDF1=400, IDF2=0, NVAC=8, IDYLT1=118,\n"
                 " IDYLT2=299, ISUMR1=153, ISUMR2=279, IVAC=1,49,147,185,245,315,332,359,0,0,\n"
                 " IWEEK=2"),
    ("PRNTOUT", "MFLAG=0, NDAF=1, NDAL=365"),
    ("PRSTIC", "PA=8E-7, 2.4E-5, 1.1, -1.68, 6.58, 0, 2.41, 1.15, 1.38, 0.712, 0.356, 0,\n"
               " 1.65, 0.21, 0.239, 0.275, 0.537, 0.608, 1.04, 1.35, 1.18, 0.728, 0.469,\n"
               " 0.293, 0.251, 11.5, 3.0, 0.31, 0.285, 1.06, PAHR=1,2,3,4,5,6,7,8,9,10,11,12,"
               "13,14,15,\n RCVPAT=16*0, RCVPAE=16*0"),
]


def plant(changes=None, drop=None, title="FUZZ SEED PLANT"):
    changes = changes or {}
    out = [title]
    for g, body in GROUPS:
        if g == drop:
            continue
        extra = changes.get(g)
        out.append("&%s %s%s /" % (g, body, (",\n " + extra) if extra else ""))
    return "\n".join(out) + "\n"


def empty_groups(changes=None):
    changes = changes or {}
    return "T\n" + "".join("&%s %s /\n" % (g, changes.get(g, "")) for g, _ in GROUPS)


put("plant_input", "valid-full", plant())
put("plant_input", "valid-empty-groups", empty_groups())
put("plant_input", "valid-vmax", plant({"DISPATCH": "IDISP=1, IDF1=1, IDF2=2", "NMLRCVR": "IFILL=1"}))
put("plant_input", "valid-curves", empty_groups({
    "NMLCOLF": "NEFWS=4, WSX=0,4,8,12, WSEF=1,0.98,0.95,0.9",
    "NMLRCVR": "NXLR=4, WXLR=0,4,8,12, PLXLR=20,25,30,40",
    "NMLCOEF": "NX=4, NY=4, ELR=0,20,50,89.5, AZR=0,45,90,130, FR=16*0.5",
    "NMLTRBN": "NREPSS=4, FEPSS=4*0.35,4*0.39,4*0.41,4*0.42, ESMAX1=100, ESMIN2=400"}))
put("plant_input", "err-delt", empty_groups({"NMLGEN": "DELT=0.1"}))
put("plant_input", "err-idisp", empty_groups({"DISPATCH": "IDISP=2"}))
put("plant_input", "err-count", empty_groups({"NMLCOEF": "NX=8"}))
put("plant_input", "err-day", empty_groups({"NMLGEN": "IFOUT(3)=400"}))
put("plant_input", "err-missing-group", plant(drop="PRSTIC"))
put("plant_input", "err-unknown", empty_groups({"NMLSTRG": "ESS=1"}))
put("plant_input", "comp-pipe-repeat", empty_groups({"NMLPIPE": "TXLP(2)=-22"}))
put("plant_input", "comp-nrepss", empty_groups({"NMLTRBN": "NREPSS=3"}))
put("plant_input", "comp-wind", empty_groups({"NMLCOLF": "WSX=12,10,8,6,4,2,1,0, WSEF(8)=0.9"}))
put("plant_input", "comp-field", empty_groups({"NMLCOEF": "NX=3"}))

# --- weather: mode byte (bits 0-1 step 1/0.5/0.25/0.125 h, bit 2 weather table, bits 3-4
# days), then the file
def day(steps, dni=950.0, sep=" "):
    n = round(24 / steps)
    rows = []
    for r in range(1, n + 1):
        h = r * steps
        v = dni * math.sin((h - 6) / 12 * math.pi) if 6 < h < 18 else 0.0
        rows.append(sep.join(["%.1f" % v, "270", "3.5", "40.0", "28.00", "80.0"]))
    return "\n".join(rows) + "\n"

HEADER = "1977 FUZZ SEED WEATHER, A CLEAR DAY" + " " * 41 + "\n"
put("weather", "valid-1h", b"\x00" + (HEADER + day(1.0)).encode())
put("weather", "valid-1h-table-2days", b"\x0c" + (HEADER + day(1.0) + day(1.0, 500, ",")).encode())
put("weather", "valid-halfhour", b"\x01" + (HEADER + day(0.5)).encode())
put("weather", "valid-eighth", b"\x07" + ("1984" + day(0.125)).encode())
split = day(1.0).replace("270 3.5 40.0", "270 3.5\n40.0", 3)
put("weather", "valid-split-records", b"\x00" + (HEADER + split).encode())
put("weather", "valid-notations", b"\x04" + (" 77 X\n" + "1E3,+2.7D2 3 -4.0e1 28 .8E2 99\n" * 24).encode())
put("weather", "err-header", b"\x00" + ("YEAR TITLE\n" + day(1.0)).encode())
put("weather", "err-empty", b"\x00")
put("weather", "err-field", b"\x00" + (HEADER + "0 270 x 40 28 80\n").encode())
put("weather", "err-empty-field", b"\x00" + (HEADER + "0,,270 3 40 28 80\n").encode())
put("weather", "err-slash", b"\x00" + (HEADER + "0 270 3 / 40 28 80\n").encode())
put("weather", "err-short-day", b"\x00" + (HEADER + day(1.0)[:-40]).encode())
put("weather", "err-ends-day2", b"\x08" + (HEADER + day(1.0)).encode())
put("weather", "err-range", b"\x00" + (HEADER + "1E39 270 3 40 28 80\n").encode())

# --- record writers: mode byte, then the mode's bytes (see format_fuzz.cpp)
def f32(x):
    return b"\xff" + struct.pack(">f", x)

for i in range(0, 400, 7):  # program formats by index, all items, special values
    put("format", "program-%03d" % i, bytes([0, i >> 8, i & 255, 63]) + bytes(range(0, 32)) * 8)
put("format", "list-mixed", bytes([1, 6, 0]) + b"\x00\x00\x00\x07" + bytes([1, 2, 1]) + f32(1e7) +
    bytes([2, 5]) + b"HELLO" + bytes([1, 17, 1, 22]))
for w, d, v in [(7, 3, 0.0005), (4, 1, -0.05), (5, 0, 99999.5), (9, 2, -0.0), (12, 5, 1e-38)]:
    put("format", "fixed-%d-%d" % (w, d), bytes([2, 1, w - 1, d]) + b"\x00" + f32(v))
for w, d, k, v in [(11, 3, 1, 123.456), (10, 3, 0, -1e-30), (9, 2, 1, 9.995)]:
    put("format", "exp-%d-%d-%d" % (w, d, k), bytes([2, 2, w - 1, d, k]) + f32(v))
put("format", "int-5", bytes([2, 0, 4, 0, 0]) + struct.pack(">i", -99999))
for name, fmt in [("groups", "'1', 2(I3, F6.1), /, 3(1X, A2)"), ("reversion", "I2, (F5.1, 2X)"),
                  ("bad-paren", "(I3"), ("bad-item", "Q5"), ("scale", "-1P, E12.4, 2P, F8.2"),
                  ("literal", "'it''s', \"q\", 20A4"), ("huge-repeat", "99999(99999(9X,'a'))")]:
    put("format", "any-" + name, bytes([3, len(fmt)]) + fmt.encode() + bytes([6, 0, 1, 2, 3, 4, 1, 30, 2, 3]) + b"abc" + bytes([3, 8]) + b"ABCDEFGH\x03")

# --- serve requests: a mode byte (bits 0-1 the method POST/GET/PUT/OPTIONS, then the path
# by index: simulate, sweep, plant, summary.json, steps.csv, variables, info, /, ../, a query),
# a byte of headers (bit 0 plain text, bits 1-3 the host, bit 4 its own origin, bit 5
# another), then the body (see serve_fuzz.cpp)
def request(method, path, headers, body):
    return bytes([method + 4 * path, headers]) + body.encode()

put("serve", "simulate-set", request(0, 0, 0, '{"set": {"EMAX": 1000, "FR(2,3)": "0.5", "IDISP": 1}, "steps": ["net_power"]}'))
put("serve", "simulate-weather", request(0, 0, 16, '{"weather": "two.dat", "steps": true}'))
put("serve", "sweep-range", request(0, 1, 0, '{"axis": {"name": "EMAX", "from": 0, "to": 900, "count": 4}}'))
put("serve", "sweep-values", request(0, 1, 2, '{"set": {"TPFSL": 200}, "axis": {"name": "PA(28)", "values": [0.1, -1, 2]}}'))
put("serve", "plant", request(0, 2, 0, '{"set": {"NDAL": 2}}'))
put("serve", "summary", request(0, 3, 4, '{"set": {"DELT": 1}}'))
put("serve", "steps-csv", request(0, 4, 0, '{}'))
put("serve", "variables", request(1, 5, 0, ''))
put("serve", "page", request(1, 7, 0, ''))
put("serve", "err-json", request(0, 0, 0, '{"set": {"EMAX": NaN}}'))
put("serve", "err-value", request(0, 0, 0, '{"set": {"EMAX": -1, "NOPE": 2}}'))
put("serve", "err-nesting", request(0, 0, 0, '[' * 40 + ']' * 40))
put("serve", "err-origin", request(0, 0, 32, '{}'))
put("serve", "err-host", request(0, 0, 6, '{}'))
put("serve", "err-type", request(0, 0, 1, '{}'))
put("serve", "err-path", request(1, 8, 0, ''))
put("serve", "err-method", request(2, 0, 0, '{}'))
