#!/usr/bin/env python3
"""Local stand-in for the panel service: discovery documents, the panel API, subscription
downloads and a payment page, backed by SQLite and seeded with demo data.

Prints exactly one line to stdout (its base address) and logs everything else to stderr.
Stops by itself when the process that started it ends. See sim/README.md for flags and switches.
"""
import argparse
import base64
import copy
import hashlib
import json
import os
import random
import re
import secrets
import socket
import sqlite3
import struct
import sys
import threading
import time
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEMO_EMAIL = "demo@quillvane.example"
DEMO_PASSWORD = "demo123456"
DAY = 86400
GB = 1024 ** 3

DEFAULT_SWITCHES = {
    # API route (relative to the base path, e.g. "passport/auth/login", or "*") -> failure mode.
    "fail": {},
    # Discovery endpoint "main" | "backup" | "fix" | "*", optionally ":nested" | ":plain" |
    # ":slash" for one candidate form -> failure mode.
    "config_fail": {},
    # How long the "slow" mode waits before answering, in seconds.
    "slow_seconds": 3.0,
    # Size of the "huge" answer in megabytes.
    "huge_mb": 8,
    # A new order is refused while the user has one awaiting payment.
    "refuse_unpaid": True,
    # false | "body" (empty subscription body) | "nodes" (a profile without nodes).
    "empty_subscription": False,
    # Subscription format regardless of User-Agent: null (by User-Agent) | "full" | "bare" |
    # "list" | "base64".
    "sub_format": None,
    # quickRegisterEnabled of the discovery document.
    "quick_register_enabled": True,
    # Keys merged into every discovery document (update information, crisp_id, ...).
    "discovery_extra": {},
    # baseURL of the discovery document; null means this server's own API base.
    "base_url": None,
    # The next N registrations are answered as a duplicate e-mail address.
    "register_duplicates": 0,
    # E-mail code registrations must carry; null accepts any.
    "register_email_code": None,
    # Login and registration answer an empty auth_data (the token then authorises).
    "empty_auth_data": False,
    # Seconds after which staff answer a new ticket or a user's reply; null: staff stay quiet.
    "ticket_staff_reply": None,
}

# ---------------------------------------------------------------- update offers

UPDATE_SWITCHES = {
    # What the discovery documents offer: "none" (this client's own version), "newer",
    # "newer_no_package" (a version whose package is not uploaded yet), "forced" (a mandatory
    # newer version), "other_platform" (only the shared fields, naming an Android package),
    # "linux" (the newer version in the linux* fields, the PC fields at the current version) or
    # "installer" (the PC fields name a Windows installer, Quillvane-<version>.exe).
    # Packages are zips in the signed-manifest format (README, "Update packages"); tests build
    # and upload them.
    "update": "none",
    # Version text and code of the offered version.
    "update_version": "1.0.1",
    "update_code": 10001,
    # The package address answers with an HTML page instead of the package.
    "update_package_html": False,
}
DEFAULT_SWITCHES.update(UPDATE_SWITCHES)

# The package served under /update/: bytes uploaded by a test, or a file named by it.
UPDATE_PACKAGE = {"name": "Quillvane-1.0.1.zip", "bytes": b"", "path": None}
UPDATE_PACKAGE_LOCK = threading.Lock()


def update_fields(sim):
    """Discovery keys of the update switch, merged over the document's defaults."""
    mode = sim.switch("update") or "none"
    if mode == "none":
        return {}
    version, code = str(sim.switch("update_version")), sim.switch("update_code")
    with UPDATE_PACKAGE_LOCK:
        url = sim.origin + "/update/" + urllib.parse.quote(UPDATE_PACKAGE["name"])
    if mode == "other_platform":
        return {"__drop__": ["winVersion", "winVersionCode", "winDownloadURL", "pcDownloadURL",
                             "winUpdateMessage", "winForceUpdate"],
                "latestVersion": version, "latestVersionCode": code,
                "downloadURL": sim.origin + "/update/Quillvane-" + version + ".apk",
                "updateMessage": "安卓客户端更新"}
    if mode == "linux":
        return {"linuxVersion": version, "linuxVersionCode": code, "linuxDownloadURL": url,
                "linuxUpdateMessage": "Linux 版更新", "linuxForceUpdate": False}
    if mode == "installer":
        url = sim.origin + "/update/Quillvane-" + version + ".exe"
    return {"winVersion": version, "winVersionCode": code,
            "winDownloadURL": "" if mode == "newer_no_package" else url,
            "winUpdateMessage": "1. 新增节点分组\n2. 修复若干已知问题",
            "winForceUpdate": mode == "forced"}


def apply_update_fields(sim, doc):
    extra = update_fields(sim)
    for key in extra.pop("__drop__", []):
        doc.pop(key, None)
    doc.update(extra)


def serve_update_package(handler):
    if handler.sim.switch("update_package_html"):
        page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>下载</title></head>"
                "<body><h1>安装包即将上线</h1></body></html>")
        return handler.send(200, page, ctype="text/html; charset=utf-8")
    with UPDATE_PACKAGE_LOCK:
        data, path = UPDATE_PACKAGE["bytes"], UPDATE_PACKAGE["path"]
    if path is None and not data:
        return handler.refuse("Not Found", 404)
    size = os.path.getsize(path) if path else len(data)
    handler.send_response(200)
    handler.send_header("Content-Type", "application/zip")
    handler.send_header("Content-Length", str(size))
    handler.end_headers()
    if handler.command == "HEAD":
        return
    if path is None:
        handler.wfile.write(data)
        return
    with open(path, "rb") as f:
        while True:
            chunk = f.read(65536)
            if not chunk:
                break
            handler.wfile.write(chunk)


def set_update_package(handler):
    """POST /_sim/update/package: the body is the package; ?name= names it, ?path= serves a
    file instead (large packages)."""
    with UPDATE_PACKAGE_LOCK:
        UPDATE_PACKAGE["name"] = handler.query.get("name") or UPDATE_PACKAGE["name"]
        UPDATE_PACKAGE["path"] = handler.query.get("path") or None
        UPDATE_PACKAGE["bytes"] = b"" if UPDATE_PACKAGE["path"] else handler.raw_body
        answer = {"name": UPDATE_PACKAGE["name"], "path": UPDATE_PACKAGE["path"],
                  "size": len(UPDATE_PACKAGE["bytes"])}
    handler.send(200, answer)


ROUTE_SUBSCRIBE = "client/subscribe"
PERIOD_MONTHS = {
    "month_price": 1,
    "quarter_price": 3,
    "half_year_price": 6,
    "year_price": 12,
    "two_year_price": 24,
    "three_year_price": 36,
}
PRICE_FIELDS = list(PERIOD_MONTHS) + ["onetime_price", "reset_price"]


def log(msg):
    sys.stderr.write(time.strftime("%H:%M:%S") + " [panel_sim] " + msg + "\n")
    sys.stderr.flush()


# ---------------------------------------------------------------- nodes


def default_nodes():
    regions = [
        ("🇭🇰 香港 01", "ss", True),
        ("🇭🇰 香港 02", "vmess", True),
        ("🇯🇵 日本 01", "trojan", True),
        ("🇯🇵 日本 02", "ss", False),
        ("🇸🇬 新加坡 01", "vmess", True),
        ("🇸🇬 新加坡 02", "trojan", True),
        ("🇺🇸 美国 01", "ss", True),
        ("🇺🇸 美国 02", "vmess", False),
        ("🇹🇼 台湾 01", "trojan", True),
        ("🇰🇷 韩国 01", "ss", True),
        ("🇬🇧 英国 01", "vmess", True),
        ("🇩🇪 德国 01", "trojan", False),
    ]
    nodes = []
    for i, (name, kind, listen) in enumerate(regions):
        node = {"name": name, "type": kind, "server": "127.0.0.1", "listen": listen}
        if kind == "ss":
            node.update({"cipher": "aes-128-gcm", "password": "123456", "udp": True})
        elif kind == "vmess":
            node.update({"uuid": str(uuid.UUID(int=0x5157 + i)), "alterId": 0,
                         "cipher": "auto", "udp": True})
        else:
            node.update({"password": "654321", "sni": "node%02d.quillvane.example" % (i + 1),
                         "skip-cert-verify": True, "udp": True})
        nodes.append(node)
    return nodes


class NodeTable:
    """Nodes of the subscription. A node with "listen": true gets a loopback listener of its own
    (its port is filled in unless given); "listen": false without a port gets a port nothing
    listens on. Other keys go into the profile unchanged."""

    def __init__(self):
        self.lock = threading.Lock()
        self.nodes = []
        self.listeners = []

    def replace(self, nodes):
        with self.lock:
            for s in self.listeners:
                try:
                    s.close()
                except OSError:
                    pass
            self.listeners = []
            resolved = []
            for raw in nodes:
                if not isinstance(raw, dict):
                    continue
                node = dict(raw)
                listen = node.pop("listen", None)
                node.setdefault("server", "127.0.0.1")
                if listen is True:
                    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    s.bind((node["server"], int(node.get("port") or 0)))
                    s.listen(64)
                    node["port"] = s.getsockname()[1]
                    self.listeners.append(s)
                    threading.Thread(target=self._accept, args=(s,), daemon=True).start()
                elif not node.get("port"):
                    node["port"] = free_port()
                # server and port right after name and type, as subscriptions write them
                ordered = {k: node[k] for k in ("name", "type", "server", "port") if k in node}
                ordered.update({k: v for k, v in node.items() if k not in ordered})
                resolved.append(ordered)
            self.nodes = resolved
            return copy.deepcopy(resolved)

    def snapshot(self):
        with self.lock:
            return copy.deepcopy(self.nodes)

    @staticmethod
    def _accept(s):
        while True:
            try:
                conn, _ = s.accept()
            except OSError:
                return
            try:
                conn.close()
            except OSError:
                pass


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# ---------------------------------------------------------------- YAML output

_PLAIN_UNSAFE = re.compile(
    r"""^(?:[-?:,\[\]{}#&*!|>'"%@`]|\s)|\s$|: |:$| #|[\x00-\x1f]|^(?:~|null|Null|NULL|true|True|TRUE|
    false|False|FALSE|yes|Yes|YES|no|No|NO|on|On|ON|off|Off|OFF|y|Y|n|N)$|^[-+]?(?:\.[0-9]|[0-9])
    |^[-+]?\.(?:inf|Inf|INF|nan|NaN|NAN)$|^<<$""".replace("\n    ", ""))


def yaml_scalar(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, (int, float)):
        return json.dumps(v)
    s = str(v)
    if s == "" or _PLAIN_UNSAFE.search(s):
        return json.dumps(s, ensure_ascii=False)
    return s


def yaml_dump(value, indent=0):
    pad = " " * indent
    lines = []
    if isinstance(value, dict):
        for k, v in value.items():
            key = yaml_scalar(k)
            if isinstance(v, dict) and v:
                lines.append("%s%s:" % (pad, key))
                lines.append(yaml_dump(v, indent + 2))
            elif isinstance(v, list) and v:
                lines.append("%s%s:" % (pad, key))
                lines.append(yaml_dump(v, indent + 2))
            else:
                lines.append("%s%s: %s" % (pad, key, yaml_inline(v)))
    elif isinstance(value, list):
        for v in value:
            if isinstance(v, dict) and v:
                inner = yaml_dump(v, indent + 2).split("\n")
                inner[0] = pad + "- " + inner[0][indent + 2:]
                lines.extend(inner)
            elif isinstance(v, list) and v:
                lines.append(pad + "-")
                lines.append(yaml_dump(v, indent + 2))
            else:
                lines.append("%s- %s" % (pad, yaml_inline(v)))
    else:
        lines.append(pad + yaml_inline(value))
    return "\n".join(lines)


def yaml_inline(v):
    if isinstance(v, dict):
        return "{" + ", ".join("%s: %s" % (yaml_scalar(k), yaml_inline(x))
                               for k, x in v.items()) + "}"
    if isinstance(v, list):
        return "[" + ", ".join(yaml_inline(x) for x in v) + "]"
    return yaml_scalar(v)


def share_link(node):
    kind = node.get("type")
    name = urllib.parse.quote(str(node.get("name", "")))
    host = "%s:%s" % (node.get("server"), node.get("port"))
    if kind == "ss":
        user = base64.urlsafe_b64encode(
            ("%s:%s" % (node.get("cipher", ""), node.get("password", ""))).encode()).decode()
        return "ss://%s@%s#%s" % (user.rstrip("="), host, name)
    if kind == "vmess":
        doc = {"v": "2", "ps": node.get("name"), "add": node.get("server"),
               "port": str(node.get("port")), "id": node.get("uuid"), "aid": "0",
               "net": "tcp", "type": "none", "tls": ""}
        return "vmess://" + base64.b64encode(json.dumps(doc, ensure_ascii=False).encode()).decode()
    if kind == "trojan":
        return "trojan://%s@%s?sni=%s#%s" % (node.get("password"), host, node.get("sni", ""), name)
    return "%s://%s#%s" % (kind, host, name)


# ---------------------------------------------------------------- state


SCHEMA = """
CREATE TABLE users (
  id INTEGER PRIMARY KEY, email TEXT UNIQUE NOT NULL, password_hash TEXT NOT NULL,
  uuid TEXT NOT NULL, token TEXT NOT NULL, balance INTEGER DEFAULT 0,
  commission_balance INTEGER DEFAULT 0, plan_id INTEGER, expired_at INTEGER,
  transfer_enable INTEGER DEFAULT 0, u INTEGER DEFAULT 0, d INTEGER DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE TABLE sessions (auth TEXT PRIMARY KEY, user_id INTEGER NOT NULL);
CREATE TABLE plans (
  id INTEGER PRIMARY KEY, name TEXT, content TEXT, transfer_enable INTEGER,
  speed_limit INTEGER, capacity_limit INTEGER, month_price INTEGER, quarter_price INTEGER,
  half_year_price INTEGER, year_price INTEGER, two_year_price INTEGER,
  three_year_price INTEGER, onetime_price INTEGER, reset_price INTEGER, sort INTEGER);
CREATE TABLE orders (
  trade_no TEXT PRIMARY KEY, user_id INTEGER, plan_id INTEGER, period TEXT,
  total_amount INTEGER, handling_amount INTEGER, discount_amount INTEGER, status INTEGER,
  coupon_code TEXT, payment_id INTEGER, created_at INTEGER, updated_at INTEGER);
CREATE TABLE payments (
  id INTEGER PRIMARY KEY, name TEXT, payment TEXT, handling_fee_percent TEXT,
  enable INTEGER DEFAULT 1);
CREATE TABLE coupons (code TEXT PRIMARY KEY, kind TEXT, value INTEGER, name TEXT);
CREATE TABLE tickets (
  id INTEGER PRIMARY KEY, user_id INTEGER, subject TEXT, level INTEGER, status INTEGER,
  reply_status INTEGER, created_at INTEGER, updated_at INTEGER);
CREATE TABLE ticket_messages (
  id INTEGER PRIMARY KEY, ticket_id INTEGER, user_id INTEGER, message TEXT,
  created_at INTEGER);
"""

PLANS = [
    # id, name, content, GB, speed (kbps as the panel keeps it: 100 Mbps is 102400), devices,
    # month, quarter, half, year, onetime, reset
    (1, "体验套餐", "50GB 月流量\n2 台设备同时在线\n全部地区节点\n适合轻度使用",
     50, 100 * 1024, 2, 990, 2700, None, None, None, None),
    (2, "标准套餐", "200GB 月流量\n3 台设备同时在线\n全部地区节点\n流媒体解锁\n工单优先处理",
     200, 300 * 1024, 3, 1990, 5490, 10490, 19900, None, 990),
    (3, "高级套餐", "500GB 月流量\n5 台设备同时在线\nIPLC 专线节点\n流媒体解锁\n专属客服",
     500, 0, 5, 3990, 10990, 20990, 39900, None, 1990),
    (4, "不限时流量包", "100GB 流量，用完为止\n不限使用时间\n2 台设备同时在线",
     100, 0, 2, None, None, None, None, 3000, None),
]

PAYMENTS = [
    (1, "支付宝", "AlipayF2F", "0.00"),
    (2, "微信支付", "WechatPay", "1.50"),
    (3, "USDT (TRC20)", "CryptoPay", "2"),
    (4, "银联云闪付", "UnionPay", ""),
]


def hash_password(password):
    return hashlib.sha256(("quillvane-sim:" + password).encode("utf-8", "replace")).hexdigest()


def new_trade_no():
    return time.strftime("%Y%m%d%H%M%S") + "%06d" % random.randint(0, 999999)


class Store:
    def __init__(self, path):
        if path != ":memory:" and os.path.exists(path):
            os.remove(path)
        self.db = sqlite3.connect(path, check_same_thread=False)
        self.db.row_factory = sqlite3.Row
        self.lock = threading.RLock()
        self.seed()

    def seed(self):
        with self.lock:
            cur = self.db.cursor()
            for table in ("users", "sessions", "plans", "orders", "payments", "coupons",
                          "tickets", "ticket_messages"):
                cur.execute("DROP TABLE IF EXISTS " + table)
            cur.executescript(SCHEMA)
            for p in PLANS:
                cur.execute(
                    "INSERT INTO plans (id, name, content, transfer_enable, speed_limit,"
                    " capacity_limit, month_price, quarter_price, half_year_price, year_price,"
                    " onetime_price, reset_price, sort) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    p + (p[0],))
            for p in PAYMENTS:
                cur.execute("INSERT INTO payments (id, name, payment, handling_fee_percent)"
                            " VALUES (?,?,?,?)", p)
            cur.execute("INSERT INTO coupons VALUES ('QV10', 'percent', 10, '九折优惠')")
            cur.execute("INSERT INTO coupons VALUES ('QV5', 'amount', 500, '立减 5 元')")
            now = int(time.time())
            uid = self.create_user(DEMO_EMAIL, DEMO_PASSWORD, cur=cur)
            cur.execute("UPDATE users SET plan_id=2, expired_at=?, transfer_enable=?, u=?, d=?,"
                        " balance=1250, commission_balance=300 WHERE id=?",
                        (now + 20 * DAY, 200 * GB, 5 * GB + 123456789, 37 * GB + 987654321, uid))
            orders = [
                ("2023" + "%015d" % 1, 2, "year_price", 19900, 2, now - 400 * DAY),
                ("2024" + "%015d" % 2, 2, "month_price", 1990, 3, now - 10 * DAY),
                ("2024" + "%015d" % 3, 3, "quarter_price", 10990, 0, now - 3600),
            ]
            for trade_no, plan_id, period, amount, status, created in orders:
                cur.execute("INSERT INTO orders VALUES (?,?,?,?,?,0,0,?,NULL,NULL,?,?)",
                            (trade_no, uid, plan_id, period, amount, status, created, created))
            cur.execute("INSERT INTO tickets VALUES (1, ?, '香港节点晚高峰延迟高', 1, 0, 1, ?, ?)",
                        (uid, now - 2 * DAY, now - DAY))
            cur.execute("INSERT INTO ticket_messages (ticket_id, user_id, message, created_at)"
                        " VALUES (1, ?, ?, ?)",
                        (uid, "每天晚上八点以后香港 01 延迟超过 300ms，能帮忙看看吗？QQ 10000",
                         now - 2 * DAY))
            cur.execute("INSERT INTO ticket_messages (ticket_id, user_id, message, created_at)"
                        " VALUES (1, 0, ?, ?)",
                        ("您好，晚高峰线路正在扩容，建议先切换到香港 02 或新加坡节点。", now - DAY))
            cur.execute("INSERT INTO tickets VALUES (2, ?, '如何在手机上使用', 1, 1, 1, ?, ?)",
                        (uid, now - 30 * DAY, now - 29 * DAY))
            cur.execute("INSERT INTO ticket_messages (ticket_id, user_id, message, created_at)"
                        " VALUES (2, ?, '安卓手机怎么导入订阅？', ?)", (uid, now - 30 * DAY))
            cur.execute("INSERT INTO ticket_messages (ticket_id, user_id, message, created_at)"
                        " VALUES (2, 0, '请在官网下载安卓客户端，登录同一账号即可。', ?)",
                        (now - 29 * DAY,))
            seed_purchase_shapes(cur)
            self.db.commit()

    def create_user(self, email, password, cur=None):
        with self.lock:
            c = cur or self.db.cursor()
            c.execute("INSERT INTO users (email, password_hash, uuid, token, created_at)"
                      " VALUES (?,?,?,?,?)",
                      (email, hash_password(password), str(uuid.uuid4()), secrets.token_hex(16),
                       int(time.time())))
            if cur is None:
                self.db.commit()
            return c.lastrowid

    def one(self, sql, args=()):
        with self.lock:
            row = self.db.execute(sql, args).fetchone()
            return dict(row) if row else None

    def all(self, sql, args=()):
        with self.lock:
            return [dict(r) for r in self.db.execute(sql, args).fetchall()]

    def run(self, sql, args=()):
        with self.lock:
            cur = self.db.execute(sql, args)
            self.db.commit()
            return cur


# ---------------------------------------------------------------- server state


class Sim:
    def __init__(self, args):
        self.base_path = "/" + args.base_path.strip("/") + "/" if args.base_path.strip("/") else "/"
        self.store = Store(args.db)
        self.nodes = NodeTable()
        self.initial_switches = copy.deepcopy(DEFAULT_SWITCHES)
        for item in args.switch or []:
            name, _, value = item.partition("=")
            self._set(self.initial_switches, name, parse_value(value))
        for item in args.fail or []:
            route, _, mode = item.partition("=")
            self.initial_switches["fail"][route.strip("/")] = mode
        for item in args.config_fail or []:
            key, _, mode = item.partition("=")
            self.initial_switches["config_fail"][key] = mode
        if args.slow_seconds is not None:
            self.initial_switches["slow_seconds"] = args.slow_seconds
        if args.no_refuse_unpaid:
            self.initial_switches["refuse_unpaid"] = False
        if args.empty_subscription:
            self.initial_switches["empty_subscription"] = args.empty_subscription
        if args.no_quick_register:
            self.initial_switches["quick_register_enabled"] = False
        self.switch_lock = threading.Lock()
        self.switches = copy.deepcopy(self.initial_switches)
        self.hits = []
        self.hits_lock = threading.Lock()
        self.origin = ""
        nodes = default_nodes()
        if args.nodes_json:
            with open(args.nodes_json, encoding="utf-8") as f:
                nodes = json.load(f)
        self.initial_nodes = nodes
        self.nodes.replace(nodes)

    @staticmethod
    def _set(table, name, value):
        # "fail:<route>" and "config_fail:<key>" set one entry; null removes it.
        group, sep, key = name.partition(":")
        if sep and group in ("fail", "config_fail"):
            key = key.strip("/") if group == "fail" else key
            if value is None:
                table[group].pop(key, None)
            else:
                table[group][key] = value
            return
        if name not in DEFAULT_SWITCHES:
            raise KeyError("unknown switch: " + name)
        table[name] = value

    def set_switch(self, name, value):
        with self.switch_lock:
            self._set(self.switches, name, value)
            return copy.deepcopy(self.switches)

    def switch(self, name):
        with self.switch_lock:
            return copy.deepcopy(self.switches[name])

    def reset(self, reseed):
        with self.switch_lock:
            self.switches = copy.deepcopy(self.initial_switches)
        with self.hits_lock:
            self.hits = []
        if reseed:
            self.store.seed()
            self.nodes.replace(self.initial_nodes)

    def record(self, entry):
        with self.hits_lock:
            self.hits.append(entry)
            if len(self.hits) > 5000:
                del self.hits[:1000]

    def api_base(self):
        return self.origin + self.base_path

    def discovery_document(self, endpoint):
        doc = {
            "code": 1,
            "message": "ok",
            "baseURL": self.switch("base_url") or self.api_base(),
            "quickRegisterEnabled": self.switch("quick_register_enabled"),
            "crisp_id": "00000000-0000-4000-8000-000000000000",
            "winVersion": "1.0.0",
            "winVersionCode": 10000,
            "winDownloadURL": "",
            "pcDownloadURL": "",
            "winUpdateMessage": "",
            "winForceUpdate": False,
            "latestVersion": "1.0.0",
            "latestVersionCode": 10000,
            "downloadURL": "",
            "updateMessage": "",
            "forceUpdate": False,
            "endpoint": endpoint,
        }
        apply_update_fields(self, doc)
        doc.update(self.switch("discovery_extra") or {})
        return doc

    def switch_snapshot(self):
        with self.switch_lock:
            return copy.deepcopy(self.switches)

    def mark_paid(self, trade_no):
        store = self.store
        with store.lock:
            order = store.one("SELECT * FROM orders WHERE trade_no = ?", (trade_no,))
            if order is None or order["status"] != 0:
                return False
            user = store.one("SELECT * FROM users WHERE id = ?", (order["user_id"],))
            plan = store.one("SELECT * FROM plans WHERE id = ?", (order["plan_id"],))
            now = int(time.time())
            period = order["period"]
            if period == "reset_price":
                store.run("UPDATE users SET u = 0, d = 0 WHERE id = ?", (user["id"],))
            elif period == "onetime_price":
                store.run("UPDATE users SET plan_id = ?, expired_at = NULL, transfer_enable = ?,"
                          " u = 0, d = 0 WHERE id = ?",
                          (plan["id"], plan["transfer_enable"] * GB, user["id"]))
            else:
                same = user["plan_id"] == plan["id"] and (user["expired_at"] or 0) > now
                start = user["expired_at"] if same else now
                expiry = start + PERIOD_MONTHS.get(period, 1) * 30 * DAY
                if same:
                    store.run("UPDATE users SET expired_at = ?, transfer_enable = ? WHERE id = ?",
                              (expiry, plan["transfer_enable"] * GB, user["id"]))
                else:
                    store.run("UPDATE users SET plan_id = ?, expired_at = ?, transfer_enable = ?,"
                              " u = 0, d = 0 WHERE id = ?",
                              (plan["id"], expiry, plan["transfer_enable"] * GB, user["id"]))
            store.run("UPDATE orders SET status = 3, updated_at = ? WHERE trade_no = ?",
                      (now, trade_no))
        log("order %s paid" % trade_no)
        return True


def parse_value(text):
    try:
        return json.loads(text)
    except ValueError:
        return text



# ---------------------------------------------------------------- purchase shapes
# Plans of every shape the client's plan rules tell apart, a full-value coupon and payment
# methods with the other fee forms. Seeded always; listed only with the switch "plan_shapes"
# so that the standard catalogue of four plans stays what the panel tests count.

DEFAULT_SWITCHES["plan_shapes"] = False

SHAPE_PLANS = [
    # id, name, content, GB, speed (kbps as the panel keeps it), devices, month, quarter, half,
    # year, onetime, reset
    (11, "不限时尊享套餐", "IPLC 专线|不限设备；4K 流媒体\n- ✓ 专属客服",
     1024, 0, 0, 4990, 13990, 26990, 49900, 29900, None),
    (12, "旗舰套餐", "3TB 月流量\n5 台设备同时在线", 3072, 2048, 10, 9990, None, None, None,
     None, None),
    (13, "流量重置包", "当月流量清零重算", 360, 1536, 3, None, None, None, None, None, 990),
    (14, "", "内测中，暂不开放购买", 0, 0, 0, None, None, None, None, None, None),
    (15, "不限时套餐", "✓✓✓\n用完为止", 200, 512, 2, None, None, None, None, 5000, 1000),
]
SHAPE_PLAN_IDS = {p[0] for p in SHAPE_PLANS}
SHAPE_PAYMENTS = [
    (5, "PayPal", "PayPal", "0.0"),
    (6, "余额支付", "Balance", "0"),
]
# Takes the whole price: the order's total is 0 and its checkout needs no payment page.
FREE_COUPON = ("QVFREE", "percent", 100, "全额抵扣")


def seed_purchase_shapes(cur):
    for p in SHAPE_PLANS:
        cur.execute(
            "INSERT INTO plans (id, name, content, transfer_enable, speed_limit,"
            " capacity_limit, month_price, quarter_price, half_year_price, year_price,"
            " onetime_price, reset_price, sort) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
            p + (p[0],))
    for p in SHAPE_PAYMENTS:
        cur.execute("INSERT INTO payments (id, name, payment, handling_fee_percent, enable)"
                    " VALUES (?,?,?,?,0)", p)
    cur.execute("INSERT INTO coupons VALUES (?,?,?,?)", FREE_COUPON)


def listed_plans(sim, plans):
    if sim.switch("plan_shapes"):
        return plans
    return [p for p in plans if p["id"] not in SHAPE_PLAN_IDS]


def listed_payments(sim, rows):
    if sim.switch("plan_shapes"):
        return rows
    return [r for r in rows if r["id"] not in {p[0] for p in SHAPE_PAYMENTS}]


def zero_amount_checkout(handler, order):
    """A panel answers the checkout of an order whose total is 0 with type -1 and data true:
    the order is paid at once and there is no payment page. True when it answered."""
    if (order["total_amount"] or 0) > 0:
        return False
    handler.sim.mark_paid(order["trade_no"])
    handler.send(200, {"type": -1, "data": True})
    return True

# ---------------------------------------------------------------- HTTP handler


class Answered(Exception):
    """The connection was reset or closed on purpose; nothing more is sent."""


DISCOVERY = re.compile(r"^/(?:(?P<ep>[A-Za-z0-9_-]+)/)?config\.php(?P<form>/config\.php|/)?$")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillvanePanelSim/1.0"
    sim = None  # set at start

    # ---- plumbing

    def log_message(self, fmt, *args):
        log("%s %s" % (self.address_string(), fmt % args))

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def do_PUT(self):
        self.dispatch("PUT")

    def do_DELETE(self):
        self.dispatch("DELETE")

    def read_body(self):
        """The request body as a map (JSON or form); raw_body and raw_json keep what came."""
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        self.raw_body = raw
        self.raw_json = None
        if not raw:
            return {}
        ctype = (self.headers.get("Content-Type") or "").lower()
        if "application/x-www-form-urlencoded" in ctype:
            return {k: v[-1] for k, v in urllib.parse.parse_qs(raw.decode("utf-8", "replace"),
                                                               keep_blank_values=True).items()}
        try:
            self.raw_json = json.loads(raw.decode("utf-8"))
        except ValueError:
            return {}
        return self.raw_json if isinstance(self.raw_json, dict) else {}

    def send(self, status, body=b"", ctype="application/json; charset=utf-8", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body, ensure_ascii=False).encode("utf-8")
        elif isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        if body or ctype.startswith("application/json"):
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def ok(self, data, **extra):
        doc = dict(extra)
        doc["data"] = data
        self.send(200, doc)

    def refuse(self, message, status=500):
        self.send(status, {"message": message})

    def reset_connection(self):
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self.connection.close()
        except OSError:
            pass
        self.close_connection = True
        raise Answered()

    def close_silently(self):
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
            self.connection.close()
        except OSError:
            pass
        self.close_connection = True
        raise Answered()

    # ---- failure modes

    def apply_failure(self, mode):
        """Answers according to a failure mode; returns normally only for "slow" (after the
        wait) or an unknown mode, so that the ordinary answer follows."""
        if not mode:
            return
        mode = str(mode)
        kind, _, arg = mode.partition(":")
        if kind == "slow":
            time.sleep(float(arg) if arg else float(self.sim.switch("slow_seconds")))
            return
        if kind == "reset":
            self.reset_connection()
        if kind == "close":
            self.close_silently()
        if kind == "html":
            page = ("<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>"
                    "<h1>502 Bad Gateway</h1><hr><center>nginx</center></body></html>")
            self.send(int(arg or 200), page, ctype="text/html; charset=utf-8")
            raise Answered()
        if kind == "empty":
            self.send(int(arg or 200), b"", ctype="text/plain")
            raise Answered()
        if kind in ("401", "403"):
            self.send(int(kind), {"message": "未登录或登陆已过期"})
            raise Answered()
        if kind.isdigit():
            self.send(int(kind), b"", ctype="text/plain")
            raise Answered()
        if kind == "status":
            self.send(int(arg), b"", ctype="text/plain")
            raise Answered()
        if kind == "list":
            self.send(200, [1, "two", None, {"data": "x"}])
            raise Answered()
        if kind == "data":
            self.send(200, {"data": parse_value(arg)})
            raise Answered()
        if kind == "answer":
            status, _, body = arg.partition(":")
            self.send(int(status), body.encode("utf-8"))
            raise Answered()
        if kind == "json":
            self.send(200, arg.encode("utf-8"))
            raise Answered()
        if kind == "badtypes":
            self.send(200, {"data": "oops", "message": 12345, "status": ["success"], "code": "x"})
            raise Answered()
        if kind == "badutf8":
            self.send(200, b'{"data": null, "message": "\xff\xfe\xc3 \xe6\x9c error"}')
            raise Answered()
        if kind == "garbage":
            self.send(200, bytes(random.getrandbits(8) for _ in range(4096)),
                      ctype="application/octet-stream")
            raise Answered()
        if kind == "deep":
            self.send(200, b"[" * 200000 + b"]" * 200000)
            raise Answered()
        if kind == "huge":
            size = int(float(arg or self.sim.switch("huge_mb")) * 1024 * 1024)
            self.send(200, b'{"data": null, "padding": "' + b"x" * size + b'"}')
            raise Answered()
        log("unknown failure mode %r ignored" % mode)

    # ---- dispatch

    def dispatch(self, method):
        try:
            parsed = urllib.parse.urlsplit(self.path)
            self.query = {k: v[-1] for k, v in
                          urllib.parse.parse_qs(parsed.query, keep_blank_values=True).items()}
            self.body = self.read_body()
            path = parsed.path
            if path.startswith("/_sim/"):
                return self.admin(method, path[len("/_sim/"):].strip("/"))
            self.sim.record({
                "method": method, "path": path, "query": self.query,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": (self.raw_json if self.raw_json is not None
                         else self.raw_body.decode("utf-8", "replace")),
                "time": time.time(),
            })
            m = DISCOVERY.match(path)
            if m:
                return self.discovery(m.group("ep") or "main", m.group("form") or "")
            if path == "/generate_204":
                return self.send(204, b"", ctype="text/plain")
            if path.startswith("/update/"):
                return serve_update_package(self)
            if path.startswith("/pay/"):
                return self.payment_page(method, path[len("/pay/"):])
            base = self.sim.base_path
            if path.startswith(base):
                return self.api(method, path[len(base):].strip("/"))
            self.refuse("Not Found", 404)
        except Answered:
            pass
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        except Exception as ex:  # a fault of the stand-in itself
            log("handler error: %r" % ex)
            try:
                self.refuse("sim error: %s" % ex, 500)
            except OSError:
                pass

    def discovery(self, endpoint, form):
        form_name = {"/config.php": "nested", "": "plain", "/": "slash"}[form]
        fails = self.sim.switch("config_fail")
        mode = (fails.get("%s:%s" % (endpoint, form_name)) or fails.get(endpoint)
                or fails.get("*:%s" % form_name) or fails.get("*"))
        if mode == "code0":
            return self.send(200, {"code": 0, "message": "配置未开放"})
        if mode == "badcode":
            return self.send(200, {"code": "abc", "baseURL": self.sim.api_base()})
        if mode == "nobase":
            doc = self.sim.discovery_document(endpoint)
            doc.pop("baseURL")
            return self.send(200, doc)
        self.apply_failure(mode)
        self.send(200, self.sim.discovery_document(endpoint))

    # ---- panel API

    def api(self, method, route):
        fails = self.sim.switch("fail")
        self.apply_failure(fails.get(route) or (fails.get("*") if route != ROUTE_SUBSCRIBE
                                                else None))
        handler = API_ROUTES.get((method, route))
        if handler is None:
            return self.refuse("Not Found", 404)
        handler(self)

    def current_user(self):
        auth = self.headers.get("Authorization") or ""
        row = self.sim.store.one("SELECT u.* FROM sessions s JOIN users u ON u.id = s.user_id"
                                 " WHERE s.auth = ?", (auth,))
        if row is None:
            self.refuse("未登录或登陆已过期", 403)
            raise Answered()
        return row

    def session_payload(self, user):
        store = self.sim.store
        auth = base64.b64encode(secrets.token_bytes(24)).decode()
        store.run("INSERT INTO sessions VALUES (?, ?)", (auth, user["id"]))
        if self.sim.switch("empty_auth_data"):
            store.run("INSERT OR REPLACE INTO sessions VALUES (?, ?)", (user["token"], user["id"]))
            auth = ""
        return {"token": user["token"], "is_admin": 0, "auth_data": auth}

    def r_login(self):
        email = str(self.body.get("email", "")).strip()
        password = str(self.body.get("password", ""))
        user = self.sim.store.one("SELECT * FROM users WHERE email = ?", (email,))
        if not email or not password:
            return self.refuse("邮箱和密码不能为空", 422)
        if user is None or user["password_hash"] != hash_password(password):
            return self.refuse("邮箱或密码错误")
        self.ok(self.session_payload(user))

    def r_register(self):
        email = str(self.body.get("email", "")).strip()
        password = str(self.body.get("password", ""))
        code = self.sim.switch("register_email_code")
        if not re.match(r"^[^@\s]+@[^@\s]+\.[^@\s]+$", email):
            return self.send(422, {"message": "邮箱格式不正确", "errors": {"email": ["邮箱格式不正确"]}})
        if len(password) < 8:
            return self.send(422, {"message": "密码必须大于8个字符",
                                   "errors": {"password": ["密码必须大于8个字符"]}})
        if code is not None and str(self.body.get("email_code", "")) != str(code):
            return self.refuse("邮箱验证码有误", 400)
        with self.sim.switch_lock:
            dup = self.sim.switches["register_duplicates"]
            if dup:
                self.sim.switches["register_duplicates"] = dup - 1
        if dup or self.sim.store.one("SELECT id FROM users WHERE email = ?", (email,)):
            return self.refuse("该邮箱已被注册")
        uid = self.sim.store.create_user(email, password)
        self.ok(self.session_payload(self.sim.store.one("SELECT * FROM users WHERE id=?", (uid,))))

    def plan_record(self, plan_id):
        if plan_id is None:
            return None
        return self.sim.store.one("SELECT * FROM plans WHERE id = ?", (plan_id,))

    def r_subscribe(self):
        user = self.current_user()
        plan = self.plan_record(user["plan_id"])
        self.ok({
            "plan_id": user["plan_id"],
            "token": user["token"],
            "expired_at": user["expired_at"],
            "u": user["u"],
            "d": user["d"],
            "transfer_enable": user["transfer_enable"],
            "device_limit": plan["capacity_limit"] if plan else None,
            "speed_limit": plan["speed_limit"] if plan else None,
            "email": user["email"],
            "uuid": user["uuid"],
            "plan": plan,
            "subscribe_url": "%s%s%s?token=%s" % (self.sim.origin, self.sim.base_path,
                                                  ROUTE_SUBSCRIBE, user["token"]),
            "reset_day": 12 if plan else None,
        })

    def r_info(self):
        user = self.current_user()
        self.ok({
            "email": user["email"],
            "transfer_enable": user["transfer_enable"],
            "last_login_at": int(time.time()),
            "created_at": user["created_at"],
            "banned": 0,
            "remind_expire": 1,
            "remind_traffic": 1,
            "expired_at": user["expired_at"],
            "balance": user["balance"],
            "commissionBalance": user["commission_balance"],
            "plan_id": user["plan_id"],
            "discount": None,
            "commission_rate": None,
            "telegram_id": None,
            "uuid": user["uuid"],
            "avatar_url": "",
        })

    def r_plans(self):
        self.current_user()
        plans = listed_plans(self.sim, self.sim.store.all("SELECT * FROM plans ORDER BY sort"))
        for p in plans:
            p["show"] = 1
            p["renew"] = 1
        self.ok(plans)

    def order_record(self, row):
        plan = self.plan_record(row["plan_id"]) or {"id": row["plan_id"], "name": "已删除套餐"}
        record = dict(row)
        record.pop("user_id", None)
        record["plan"] = plan
        return record

    def r_orders(self):
        user = self.current_user()
        rows = self.sim.store.all("SELECT * FROM orders WHERE user_id = ? ORDER BY created_at DESC",
                                  (user["id"],))
        self.ok([self.order_record(r) for r in rows])

    def r_order_save(self):
        user = self.current_user()
        store = self.sim.store
        period = str(self.body.get("period", ""))
        try:
            plan_id = int(self.body.get("plan_id") or 0)
        except (TypeError, ValueError):
            return self.send(422, {"message": "套餐ID格式有误"})
        plan = self.plan_record(plan_id)
        if plan is None:
            return self.refuse("该订阅不存在")
        if period not in PRICE_FIELDS:
            return self.send(422, {"message": "周期格式有误"})
        price = plan.get(period) or 0
        if price <= 0:
            return self.refuse("该订阅周期无法进行购买，请选择其它周期")
        if period == "reset_price" and user["plan_id"] != plan_id:
            return self.refuse("订阅已过期或无有效订阅，无法购买重置包")
        if self.sim.switch("refuse_unpaid") and store.one(
                "SELECT trade_no FROM orders WHERE user_id = ? AND status = 0", (user["id"],)):
            return self.refuse("您有未付款或开通中的订单，请稍后再试或将其取消")
        discount = 0
        code = str(self.body.get("coupon_code") or "").strip()
        if code:
            coupon = store.one("SELECT * FROM coupons WHERE code = ?", (code,))
            if coupon is None:
                return self.refuse("优惠券无效")
            discount = (price * coupon["value"] // 100 if coupon["kind"] == "percent"
                        else min(price, coupon["value"]))
        now = int(time.time())
        trade_no = new_trade_no()
        store.run("INSERT INTO orders VALUES (?,?,?,?,?,0,?,0,?,NULL,?,?)",
                  (trade_no, user["id"], plan_id, period, price - discount, discount,
                   code or None, now, now))
        self.ok(trade_no)

    def own_order(self, user, trade_no):
        return self.sim.store.one("SELECT * FROM orders WHERE trade_no = ? AND user_id = ?",
                                  (trade_no, user["id"]))

    def r_order_detail(self):
        user = self.current_user()
        order = self.own_order(user, str(self.query.get("trade_no", "")))
        if order is None:
            return self.refuse("订单不存在")
        record = self.order_record(order)
        record["try_out_plan_id"] = 0
        record["surplus_orders"] = []
        self.ok(record)

    def r_payment_methods(self):
        self.current_user()
        rows = self.sim.store.all("SELECT id, name, payment, handling_fee_percent FROM payments"
                                  " WHERE enable = 1 OR ? ORDER BY id",
                                  (1 if self.sim.switch("plan_shapes") else 0,))
        rows = listed_payments(self.sim, rows)
        for r in rows:
            r["icon"] = None
            r["handling_fee_fixed"] = None
        self.ok(rows)

    def r_checkout(self):
        user = self.current_user()
        order = self.own_order(user, str(self.body.get("trade_no", "")))
        if order is None or order["status"] != 0:
            return self.refuse("订单不存在或已支付")
        if zero_amount_checkout(self, order):
            return
        try:
            method = int(self.body.get("method") or 0)
        except (TypeError, ValueError):
            method = 0
        payment = self.sim.store.one("SELECT * FROM payments WHERE id = ? AND (enable = 1 OR ?)",
                                     (method, 1 if self.sim.switch("plan_shapes") else 0))
        if payment is None:
            return self.refuse("支付方式不可用")
        fee = 0
        try:
            fee = int(round(order["total_amount"] * float(payment["handling_fee_percent"] or 0)
                            / 100))
        except ValueError:
            pass
        self.sim.store.run("UPDATE orders SET payment_id = ?, handling_amount = ? WHERE trade_no = ?",
                           (method, fee, order["trade_no"]))
        self.ok("%s/pay/%s?method=%d" % (self.sim.origin, order["trade_no"], method), type=1)

    def r_order_cancel(self):
        user = self.current_user()
        order = self.own_order(user, str(self.body.get("trade_no", "")))
        if order is None:
            return self.refuse("订单不存在")
        if order["status"] != 0:
            return self.refuse("只可以取消待支付订单")
        self.sim.store.run("UPDATE orders SET status = 2, updated_at = ? WHERE trade_no = ?",
                           (int(time.time()), order["trade_no"]))
        self.ok(True)

    def ticket_record(self, row):
        return {k: row[k] for k in ("id", "user_id", "subject", "level", "status",
                                     "reply_status", "created_at", "updated_at")}

    def r_tickets(self):
        user = self.current_user()
        store = self.sim.store
        if "id" in self.query:
            try:
                tid = int(self.query["id"])
            except ValueError:
                return self.send(422, {"message": "工单ID格式有误"})
            ticket = store.one("SELECT * FROM tickets WHERE id = ? AND user_id = ?",
                               (tid, user["id"]))
            if ticket is None:
                return self.refuse("工单不存在")
            record = self.ticket_record(ticket)
            record["message"] = [
                {"id": m["id"], "ticket_id": tid, "is_me": m["user_id"] == user["id"],
                 "message": m["message"], "created_at": m["created_at"],
                 "updated_at": m["created_at"]}
                for m in store.all("SELECT * FROM ticket_messages WHERE ticket_id = ? ORDER BY id",
                                   (tid,))]
            return self.ok(record)
        rows = store.all("SELECT * FROM tickets WHERE user_id = ? ORDER BY created_at DESC",
                         (user["id"],))
        self.ok([self.ticket_record(r) for r in rows])

    def r_ticket_save(self):
        user = self.current_user()
        subject = str(self.body.get("subject", "")).strip()
        message = str(self.body.get("message", "")).strip()
        if not subject or not message:
            return self.send(422, {"message": "工单主题和内容不能为空"})
        try:
            level = int(self.body.get("level", 1))
        except (TypeError, ValueError):
            return self.send(422, {"message": "工单级别格式有误"})
        now = int(time.time())
        cur = self.sim.store.run("INSERT INTO tickets (user_id, subject, level, status,"
                                 " reply_status, created_at, updated_at) VALUES (?,?,?,0,0,?,?)",
                                 (user["id"], subject, level, now, now))
        self.sim.store.run("INSERT INTO ticket_messages (ticket_id, user_id, message, created_at)"
                           " VALUES (?,?,?,?)", (cur.lastrowid, user["id"], message, now))
        schedule_staff_reply(self.sim, cur.lastrowid)
        self.send(200, {"status": "success", "message": "操作成功", "data": True})

    def own_ticket(self, user):
        try:
            tid = int(self.body.get("id"))
        except (TypeError, ValueError):
            self.send(422, {"message": "工单ID格式有误"})
            raise Answered()
        ticket = self.sim.store.one("SELECT * FROM tickets WHERE id = ? AND user_id = ?",
                                    (tid, user["id"]))
        if ticket is None:
            self.refuse("工单不存在")
            raise Answered()
        return ticket

    def r_ticket_reply(self):
        user = self.current_user()
        ticket = self.own_ticket(user)
        message = str(self.body.get("message", "")).strip()
        if not message:
            return self.send(422, {"message": "消息不能为空"})
        if ticket["status"] != 0:
            return self.refuse("工单已关闭，无法回复")
        now = int(time.time())
        self.sim.store.run("INSERT INTO ticket_messages (ticket_id, user_id, message, created_at)"
                           " VALUES (?,?,?,?)", (ticket["id"], user["id"], message, now))
        self.sim.store.run("UPDATE tickets SET reply_status = 0, updated_at = ? WHERE id = ?",
                           (now, ticket["id"]))
        schedule_staff_reply(self.sim, ticket["id"])
        self.ok(True)

    def r_ticket_close(self):
        user = self.current_user()
        ticket = self.own_ticket(user)
        self.sim.store.run("UPDATE tickets SET status = 1, updated_at = ? WHERE id = ?",
                           (int(time.time()), ticket["id"]))
        self.send(200, {"status": "Success", "message": "操作成功"})

    # ---- subscription download

    def r_client_subscribe(self):
        store = self.sim.store
        user = store.one("SELECT * FROM users WHERE token = ?", (self.query.get("token", ""),))
        if user is None:
            return self.refuse("token is error", 403)
        now = int(time.time())
        expired = user["expired_at"] is not None and 0 < user["expired_at"] < now
        used_up = user["transfer_enable"] and user["u"] + user["d"] >= user["transfer_enable"]
        empty = self.sim.switch("empty_subscription")
        headers = {
            "subscription-userinfo": "upload=%d; download=%d; total=%d; expire=%d" % (
                user["u"], user["d"], user["transfer_enable"], user["expired_at"] or 0),
            "profile-update-interval": "24",
            "content-disposition": "attachment; filename*=UTF-8''Quillvane",
        }
        if user["plan_id"] is None or expired or used_up or empty == "body" or empty is True:
            return self.send(200, b"", ctype="text/plain; charset=utf-8", headers=headers)
        nodes = [] if empty == "nodes" else self.sim.nodes.snapshot()
        fmt = self.sim.switch("sub_format")
        if fmt is None:
            ua = (self.headers.get("User-Agent") or "").lower()
            yaml_clients = ("clashmetaforandroid", "clash", "mihomo", "stash", "meta")
            fmt = "full" if any(k in ua for k in yaml_clients) else "base64"
        if fmt == "base64":
            text = "\n".join(share_link(n) for n in nodes)
            body = base64.b64encode(text.encode("utf-8")).decode()
            return self.send(200, body, ctype="text/plain; charset=utf-8", headers=headers)
        if fmt == "list":
            body = yaml_dump(nodes) + "\n" if nodes else "[]\n"
        else:
            body = yaml_dump(self.profile(nodes, full=(fmt == "full"))) + "\n"
        self.send(200, body, ctype="text/yaml; charset=utf-8", headers=headers)

    def profile(self, nodes, full):
        doc = {
            "mixed-port": 7890,
            "allow-lan": True,
            "mode": "rule",
            "log-level": "info",
            "external-controller": "127.0.0.1:9090",
            "dns": {"enable": True, "ipv6": False, "enhanced-mode": "fake-ip",
                    "fake-ip-range": "198.18.0.1/16", "nameserver": ["223.5.5.5", "119.29.29.29"],
                    "fallback": ["8.8.8.8"]},
            "proxies": nodes,
        }
        if full:
            names = [n["name"] for n in nodes]
            doc["proxy-groups"] = [
                {"name": "🚀 节点选择", "type": "select", "proxies": ["自动选择"] + names + ["DIRECT"]},
                {"name": "自动选择", "type": "url-test", "proxies": names,
                 "url": self.sim.origin + "/generate_204", "interval": 300, "tolerance": 50},
            ]
            doc["rules"] = ["DOMAIN-SUFFIX,quillvane.example,DIRECT",
                            "IP-CIDR,127.0.0.0/8,DIRECT,no-resolve",
                            "GEOIP,CN,DIRECT", "MATCH,🚀 节点选择"]
        return doc

    # ---- payment page

    def payment_page(self, method, rest):
        trade_no = urllib.parse.unquote(rest.split("/")[0])
        order = self.sim.store.one("SELECT * FROM orders WHERE trade_no = ?", (trade_no,))
        if order is None:
            return self.send(404, "<h1>订单不存在</h1>", ctype="text/html; charset=utf-8")
        # Visiting the page is the payment: the demo and the tests finish a purchase with one
        # request, without a payment provider.
        if order["status"] == 0:
            self.sim.mark_paid(trade_no)
            order = self.sim.store.one("SELECT * FROM orders WHERE trade_no = ?", (trade_no,))
        paid = order["status"] in (1, 3)
        amount = (order["total_amount"] + (order["handling_amount"] or 0)) / 100.0
        action = ("<p>支付成功，请返回客户端刷新。</p>" if paid else
                  "<form method='post'><button type='submit'>模拟支付 ¥%.2f</button></form>"
                  % amount)
        page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>收银台</title></head>"
                "<body><h1>Quillvane 收银台</h1><p>订单号 %s</p><p>金额 ¥%.2f</p>%s</body></html>"
                % (trade_no, amount, action))
        self.send(200, page, ctype="text/html; charset=utf-8")

    # ---- admin

    def admin(self, method, route):
        sim = self.sim
        if route == "switches" and method == "GET":
            return self.send(200, sim.switch_snapshot())
        if route == "switch" and method == "POST":
            try:
                return self.send(200, sim.set_switch(str(self.body.get("name", "")),
                                                     self.body.get("value")))
            except KeyError as ex:
                return self.send(400, {"message": str(ex)})
        if route == "update/package" and method == "POST":
            return set_update_package(self)
        if route == "reset" and method == "POST":
            sim.reset(bool(self.body.get("db")))
            return self.send(200, {"ok": True})
        if route == "hits" and method == "GET":
            with sim.hits_lock:
                return self.send(200, list(sim.hits))
        if route in ("hits/clear", "hits") and method in ("POST", "DELETE"):
            with sim.hits_lock:
                sim.hits = []
            return self.send(200, {"ok": True})
        if route == "nodes" and method == "GET":
            return self.send(200, sim.nodes.snapshot())
        if route == "nodes" and method == "POST":
            nodes = self.json_list()
            return self.send(200, sim.nodes.replace(nodes))
        if route == "state" and method == "GET":
            store = sim.store
            return self.send(200, {
                "users": [{k: v for k, v in u.items() if k != "password_hash"}
                          for u in store.all("SELECT * FROM users")],
                "orders": store.all("SELECT * FROM orders ORDER BY created_at"),
                "tickets": store.all("SELECT * FROM tickets ORDER BY id"),
                "ticket_messages": store.all("SELECT * FROM ticket_messages ORDER BY id"),
                "sessions": store.one("SELECT COUNT(*) AS n FROM sessions")["n"],
            })
        if route == "pay" and method == "POST":
            ok = sim.mark_paid(str(self.body.get("trade_no", "")))
            return self.send(200 if ok else 404, {"ok": ok})
        if route == "ticket/reply" and method == "POST":
            now = int(time.time())
            sim.store.run("INSERT INTO ticket_messages (ticket_id, user_id, message, created_at)"
                          " VALUES (?, 0, ?, ?)",
                          (int(self.body.get("id", 0)), str(self.body.get("message", "")), now))
            sim.store.run("UPDATE tickets SET reply_status = 1, updated_at = ? WHERE id = ?",
                          (now, int(self.body.get("id", 0))))
            return self.send(200, {"ok": True})
        if route == "user" and method == "POST":
            email = str(self.body.get("email", DEMO_EMAIL))
            allowed = ("plan_id", "expired_at", "transfer_enable", "u", "d", "balance",
                       "commission_balance")
            for key, value in self.body.items():
                if key in allowed:
                    sim.store.run("UPDATE users SET %s = ? WHERE email = ?" % key, (value, email))
            return self.send(200, sim.store.one(
                "SELECT id, email, plan_id, expired_at, transfer_enable, u, d, balance,"
                " commission_balance, token FROM users WHERE email = ?", (email,)) or {})
        if route == "expire_sessions" and method == "POST":
            sim.store.run("DELETE FROM sessions")
            return self.send(200, {"ok": True})
        self.send(404, {"message": "unknown admin route"})

    def json_list(self):
        try:
            value = json.loads(self.raw_body.decode("utf-8"))
        except ValueError:
            return []
        if isinstance(value, dict):
            value = value.get("nodes", [])
        return value if isinstance(value, list) else []


API_ROUTES = {
    ("POST", "passport/auth/login"): Handler.r_login,
    ("POST", "passport/auth/register"): Handler.r_register,
    ("GET", "user/getSubscribe"): Handler.r_subscribe,
    ("GET", "user/info"): Handler.r_info,
    ("GET", "user/plan/fetch"): Handler.r_plans,
    ("GET", "user/order/fetch"): Handler.r_orders,
    ("POST", "user/order/save"): Handler.r_order_save,
    ("GET", "user/order/detail"): Handler.r_order_detail,
    ("GET", "user/order/getPaymentMethod"): Handler.r_payment_methods,
    ("POST", "user/order/checkout"): Handler.r_checkout,
    ("POST", "user/order/cancel"): Handler.r_order_cancel,
    ("GET", "user/ticket/fetch"): Handler.r_tickets,
    ("POST", "user/ticket/save"): Handler.r_ticket_save,
    ("POST", "user/ticket/reply"): Handler.r_ticket_reply,
    ("POST", "user/ticket/close"): Handler.r_ticket_close,
    ("GET", ROUTE_SUBSCRIBE): Handler.r_client_subscribe,
}




# ---------------------------------------------------------------- tickets: staff answers

STAFF_REPLIES = [
    "您好，已收到您的工单，技术同事正在排查，请稍候。",
    "已为您刷新线路，请断开后重新连接再试一次。",
    "如仍有问题，请附上出现问题的时间和节点名称，我们会继续跟进。",
]


def add_staff_message(sim, ticket_id, message):
    """A staff message on an open ticket; False when the ticket is gone or closed."""
    ticket = sim.store.one("SELECT status FROM tickets WHERE id = ?", (ticket_id,))
    if ticket is None or ticket["status"] != 0:
        return False
    now = int(time.time())
    sim.store.run("INSERT INTO ticket_messages (ticket_id, user_id, message, created_at)"
                  " VALUES (?, 0, ?, ?)", (ticket_id, message, now))
    sim.store.run("UPDATE tickets SET reply_status = 1, updated_at = ? WHERE id = ?",
                  (now, ticket_id))
    return True


def schedule_staff_reply(sim, ticket_id):
    delay = sim.switch("ticket_staff_reply")
    if delay is None:
        return
    count = sim.store.one("SELECT COUNT(*) AS n FROM ticket_messages WHERE ticket_id = ?"
                          " AND user_id = 0", (ticket_id,))["n"]
    timer = threading.Timer(float(delay), add_staff_message,
                            (sim, ticket_id, STAFF_REPLIES[count % len(STAFF_REPLIES)]))
    timer.daemon = True
    timer.start()


# ---------------------------------------------------------------- main


def watch_parent():
    parent = os.getppid()
    while True:
        time.sleep(0.5)
        if os.getppid() != parent:
            os._exit(0)


def main():
    ap = argparse.ArgumentParser(description="Stand-in for the Quillvane panel service")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--base-path", default="/api/v1/")
    ap.add_argument("--db", default=":memory:", help="SQLite file (recreated) or :memory:")
    ap.add_argument("--nodes-json", help="JSON file with the node table (a list of nodes)")
    ap.add_argument("--public-origin", help="origin written into issued URLs")
    ap.add_argument("--switch", action="append", metavar="NAME=JSON", help="set a switch")
    ap.add_argument("--fail", action="append", metavar="ROUTE=MODE")
    ap.add_argument("--config-fail", action="append", metavar="ENDPOINT[:FORM]=MODE")
    ap.add_argument("--slow-seconds", type=float)
    ap.add_argument("--no-refuse-unpaid", action="store_true")
    ap.add_argument("--empty-subscription", choices=["body", "nodes"])
    ap.add_argument("--no-quick-register", action="store_true")
    args = ap.parse_args()

    sim = Sim(args)
    Handler.sim = sim
    server = ThreadingHTTPServer((args.host, args.port), Handler)
    server.daemon_threads = True
    port = server.server_address[1]
    sim.origin = (args.public_origin or "http://%s:%d" % (args.host, port)).rstrip("/")
    threading.Thread(target=watch_parent, daemon=True).start()
    sys.stdout.write(sim.origin + "/\n")
    sys.stdout.flush()
    log("listening on %s, API base %s, demo account %s / %s"
        % (sim.origin, sim.api_base(), DEMO_EMAIL, DEMO_PASSWORD))
    try:
        server.serve_forever(poll_interval=0.25)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
