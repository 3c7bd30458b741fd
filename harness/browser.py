#!/usr/bin/python3
"""Drives a real browser, Chromium, Firefox or WebKit, for the web page's tests.

    browser.py chromium|firefox|webkit PROFILE_DIR [--no-webgl] [-- COMMAND...]

Starts the browser with a fresh profile in PROFILE_DIR (Firefox and
WebKitGTK's MiniBrowser on the X display that DISPLAY names: with --headless
Firefox has no WebGL; Chromium as COMMAND gives it, headless, with the flags
for the profile, the sandbox and the network, which this adds to) and reads
one command a line on standard input, answering each with one line on
standard output, "ok" with the result or "error" with the reason:

    viewport WIDTH HEIGHT SCALE   CSS pixels and device pixels per CSS pixel;
                                  a scale above 1 emulates a phone in Chromium;
                                  answers with the viewport's CSS size as
                                  "WIDTH HEIGHT", which MiniBrowser keeps
                                  447 px wide at least and at scale 1
    open URL                      navigates and waits for the load event
    eval EXPRESSION               a JavaScript expression, awaited if a promise;
                                  the result as JSON (a string as it is)
    shot FILE                     the viewport as PNG
    installability                Chromium's reasons not to install the page
    version                       the browser's name and version
    accessible ROLE NAME          the elements that the browser's accessibility
                                  tree gives that role and name (ARIA's), each
                                  as TAG#ID, one space apart
    newtab                        closes the page's tab for a new one, as a
                                  visitor who closes the page and opens it
    quit

Chromium is driven through its DevTools protocol, Firefox through WebDriver
BiDi, both JSON over one WebSocket; MiniBrowser through WebKitWebDriver,
classic WebDriver, JSON over HTTP on 127.0.0.1. None reaches the network.
"""

import asyncio
import base64
import json
import os
import signal
import socket
import subprocess
import sys
import sysconfig
import urllib.error
import urllib.request

import websockets

TIMEOUT = 90

# Firefox, kept from first-run pages, updates and the services that call home.
FIREFOX_PREFS = {
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "extensions.update.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "browser.safebrowsing.downloads.remote.enabled": False,
}


class Chromium:
    """Headless Chromium over its DevTools protocol, one page.

    Headless Chromium's window is never narrower than 500 px, so a phone's
    screen is emulated: its size, pixel ratio, touch and meta viewport.
    """

    def __init__(self, profile, no_webgl, command):
        flags = ["--remote-debugging-port=0", "--window-size=1280,800", "--force-device-scale-factor=1"]
        if no_webgl:
            flags += ["--disable-webgl", "--disable-3d-apis"]
        self.profile = profile
        self.process = subprocess.Popen([*command, *flags, "about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=open(profile + ".log", "wb"))
        self.next_id = 0
        self.session = None
        self.events = []
        self.metrics = None

    async def connect(self):
        # Chromium writes its port and the browser's path here once it listens.
        active = os.path.join(self.profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(active) and len(open(active).read().split()) == 2:
                break
            if self.process.poll() is not None:
                raise RuntimeError("Chromium ended with status %d" % self.process.returncode)
            await asyncio.sleep(0.1)
        port, path = open(active).read().split()
        self.socket = await websockets.connect("ws://127.0.0.1:%s%s" % (port, path), max_size=None,
                                               ping_interval=None)
        targets = await self.send("Target.getTargets")
        await self.attach(next(t["targetId"] for t in targets["targetInfos"] if t["type"] == "page"))

    async def attach(self, page):
        self.page = page
        self.session = None
        self.session = (await self.send("Target.attachToTarget", targetId=page, flatten=True))["sessionId"]
        await self.send("Page.enable")
        if self.metrics:
            await self.viewport(*self.metrics)

    async def send(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session:
            message["sessionId"] = self.session
        await self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(await self.socket.recv())
            if "method" in reply:
                self.events.append(reply)
            elif reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]["message"]))
                return reply["result"]

    async def event(self, method):
        while True:
            message = self.events.pop(0) if self.events else json.loads(await self.socket.recv())
            if message.get("method") == method:
                return message["params"]

    async def viewport(self, width, height, scale):
        self.metrics = (width, height, scale)
        await self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                        deviceScaleFactor=scale, mobile=scale > 1)
        await self.send("Emulation.setTouchEmulationEnabled", enabled=scale > 1)

    async def open(self, url):
        self.events.clear()
        result = await self.send("Page.navigate", url=url)
        if result.get("errorText"):
            raise RuntimeError(result["errorText"])
        await self.event("Page.loadEventFired")

    async def eval(self, expression):
        result = await self.send("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise RuntimeError(details.get("exception", {}).get("description", details["text"]))
        return result["result"].get("value")

    async def shot(self):
        return base64.b64decode((await self.send("Page.captureScreenshot", format="png"))["data"])

    async def installability(self):
        return (await self.send("Page.getInstallabilityErrors"))["installabilityErrors"]

    async def version(self):
        return (await self.send("Browser.getVersion"))["product"].replace("/", " ")

    async def accessible(self, role, name):
        root = (await self.send("DOM.getDocument", depth=0))["root"]["nodeId"]
        found = await self.send("Accessibility.queryAXTree", nodeId=root, accessibleName=name, role=role)
        elements = []
        for node in found["nodes"]:
            element = (await self.send("DOM.describeNode", backendNodeId=node["backendDOMNodeId"]))["node"]
            attributes = element.get("attributes", [])
            attributes = dict(zip(attributes[::2], attributes[1::2]))
            elements.append("%s#%s" % (element["localName"], attributes.get("id", "")))
        return elements

    async def new_tab(self):
        old, self.session = self.page, None
        page = (await self.send("Target.createTarget", url="about:blank"))["targetId"]
        await self.send("Target.closeTarget", targetId=old)
        await self.attach(page)


class Firefox:
    """Firefox over WebDriver BiDi, one tab."""

    def __init__(self, profile, no_webgl, command):
        prefs = dict(FIREFOX_PREFS)
        if no_webgl:
            prefs["webgl.disabled"] = True
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as user:
            for name, value in prefs.items():
                user.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.profile = profile
        flags = ["--no-remote", "--new-instance", "--profile", profile, "--remote-debugging-port=0"]
        self.process = subprocess.Popen([*(command or ["firefox-esr"]), *flags, "about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=open(profile + ".log", "wb"))
        self.next_id = 0
        self.metrics = None

    async def connect(self):
        # Firefox writes the port it chose here once it listens.
        server = os.path.join(self.profile, "WebDriverBiDiServer.json")
        for _ in range(600):
            if os.path.exists(server) and os.path.getsize(server) > 0:
                break
            if self.process.poll() is not None:
                raise RuntimeError("Firefox ended with status %d" % self.process.returncode)
            await asyncio.sleep(0.1)
        port = json.load(open(server))["ws_port"]
        self.socket = await websockets.connect("ws://127.0.0.1:%d/session" % port, max_size=None,
                                               ping_interval=None)
        capabilities = (await self.send("session.new", capabilities={}))["capabilities"]
        self.product = "%s %s" % (capabilities["browserName"], capabilities["browserVersion"])
        self.context = (await self.send("browsingContext.getTree"))["contexts"][0]["context"]

    async def send(self, method, **params):
        self.next_id += 1
        await self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(await self.socket.recv())
            if reply.get("id") == self.next_id:
                if reply.get("type") == "error":
                    raise RuntimeError("%s: %s: %s" % (method, reply["error"], reply.get("message", "")))
                return reply["result"]

    async def viewport(self, width, height, scale):
        self.metrics = (width, height, scale)
        await self.send("browsingContext.setViewport", context=self.context,
                        viewport={"width": width, "height": height}, devicePixelRatio=scale)

    async def open(self, url):
        await self.send("browsingContext.navigate", context=self.context, url=url, wait="complete")

    async def eval(self, expression):
        # BiDi gives values in its own typed form: JSON is simpler to carry.
        result = await self.send("script.evaluate", expression="(async () => JSON.stringify(await (%s)))()"
                                 % expression, target={"context": self.context}, awaitPromise=True)
        if result["type"] == "exception":
            raise RuntimeError(result["exceptionDetails"]["text"])
        value = result["result"]
        return json.loads(value["value"]) if value["type"] == "string" else None

    async def shot(self):
        return base64.b64decode((await self.send("browsingContext.captureScreenshot", context=self.context,
                                                 origin="viewport"))["data"])

    async def installability(self):
        raise RuntimeError("Firefox has no installability check")

    async def version(self):
        return self.product

    async def accessible(self, role, name):
        found = await self.send("browsingContext.locateNodes", context=self.context,
                                locator={"type": "accessibility", "value": {"role": role, "name": name}})
        return ["%s#%s" % (node["value"]["localName"], node["value"].get("attributes", {}).get("id", ""))
                for node in found["nodes"]]

    async def new_tab(self):
        old = self.context
        self.context = (await self.send("browsingContext.create", type="tab"))["context"]
        await self.send("browsingContext.close", context=old)
        if self.metrics:
            await self.viewport(*self.metrics)


class WebKit:
    """WebKitGTK's MiniBrowser through WebKitWebDriver, classic WebDriver.

    MiniBrowser's window holds its toolbar above the page, so a viewport is
    asked for as a window that much taller; it is never narrower than 447 px
    and shows one CSS pixel on one device pixel.
    """

    def __init__(self, profile, no_webgl, command):
        # MiniBrowser comes with WebKitGTK, in its library folder.
        self.binary = (command or ["/usr/lib/%s/webkit2gtk-4.1/MiniBrowser" % sysconfig.get_config_var("MULTIARCH")])[0]
        self.args = ["--automation"] + (["--enable-webgl=false"] if no_webgl else [])
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        # What MiniBrowser keeps, caches and configuration, stays in the profile.
        environment = dict(os.environ)
        for name in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            environment[name] = os.path.join(profile, name.lower())
        os.makedirs(profile, exist_ok=True)
        self.process = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=open(profile + ".log", "wb"),
                                        env=environment)
        self.session = None
        self.metrics = None

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        url = "http://127.0.0.1:%d%s%s" % (self.port, self.session or "", path)
        request = urllib.request.Request(url, data, {"Content-Type": "application/json"}, method=method)
        try:
            with urllib.request.urlopen(request, timeout=TIMEOUT) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            value = json.load(error).get("value", {})
            raise RuntimeError("%s %s: %s: %s" % (method, path, value.get("error"), value.get("message", "")))

    async def send(self, method, path, body=None):
        return await asyncio.to_thread(self.request, method, path, body)

    async def connect(self):
        for _ in range(300):
            try:
                await self.send("GET", "/status")
                break
            except (OSError, RuntimeError):
                if self.process.poll() is not None:
                    raise RuntimeError("WebKitWebDriver ended with status %d" % self.process.returncode)
                await asyncio.sleep(0.1)
        capabilities = {"webkitgtk:browserOptions": {"binary": self.binary, "args": self.args},
                        "timeouts": {"script": TIMEOUT * 1000, "pageLoad": TIMEOUT * 1000}}
        session = await self.send("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.session = "/session/" + session["sessionId"]
        # MiniBrowser gives WebKitGTK's version as its own.
        self.product = "WebKitGTK %s" % session["capabilities"]["browserVersion"]

    async def viewport(self, width, height, scale):
        self.metrics = (width, height, scale)
        # The window's size less the viewport's is MiniBrowser's toolbar.
        for _ in range(3):
            rect = await self.send("GET", "/window/rect")
            inner = await self.eval("[innerWidth, innerHeight]")
            wanted = [width + rect["width"] - inner[0], height + rect["height"] - inner[1]]
            if [rect["width"], rect["height"]] == wanted:
                break
            await self.send("POST", "/window/rect", {"width": wanted[0], "height": wanted[1]})

    async def open(self, url):
        await self.send("POST", "/url", {"url": url})

    async def eval(self, expression):
        # An asynchronous script, so that a promise is awaited; JSON carries
        # the value, and an exception comes back as its text.
        script = ("const done = arguments[arguments.length - 1];"
                  "Promise.resolve().then(() => (%s)).then(value => done({ value: JSON.stringify(value) }),"
                  " error => done({ error: String(error) }));" % expression)
        result = await self.send("POST", "/execute/async", {"script": script, "args": []})
        if "error" in result:
            raise RuntimeError(result["error"])
        return json.loads(result["value"]) if "value" in result else None

    async def shot(self):
        return base64.b64decode(await self.send("GET", "/screenshot"))

    async def installability(self):
        raise RuntimeError("WebKit has no installability check")

    async def version(self):
        return self.product

    async def accessible(self, role, name):
        # WebDriver gives an element's role and name: every element of the
        # body is asked. One outside the accessibility tree has none.
        element_key = "element-6066-11e4-a52e-4f735466cecf"
        elements = []
        for element in await self.send("POST", "/elements", {"using": "css selector", "value": "body *"}):
            path = "/element/" + element[element_key]
            try:
                matches = (await self.send("GET", path + "/computedrole") == role and
                           await self.send("GET", path + "/computedlabel") == name)
            except RuntimeError:
                continue
            if matches:
                elements.append("%s#%s" % (await self.send("GET", path + "/name"),
                                           await self.send("GET", path + "/attribute/id") or ""))
        return elements

    async def new_tab(self):
        tab = (await self.send("POST", "/window/new", {"type": "tab"}))["handle"]
        await self.send("DELETE", "/window")
        await self.send("POST", "/window", {"handle": tab})
        if self.metrics:
            await self.viewport(*self.metrics)

    async def close(self):
        if self.session:
            await self.send("DELETE", "")


async def command(browser, line):
    verb, _, rest = line.partition(" ")
    if verb == "viewport":
        width, height, scale = rest.split()
        await browser.viewport(int(width), int(height), float(scale))
        return " ".join(map(str, await browser.eval("[innerWidth, innerHeight]")))
    elif verb == "open":
        await browser.open(rest)
    elif verb == "eval":
        value = await browser.eval(rest)
        return value if isinstance(value, str) else json.dumps(value)
    elif verb == "shot":
        with open(rest, "wb") as png:
            png.write(await browser.shot())
    elif verb == "newtab":
        await browser.new_tab()
    elif verb == "installability":
        return json.dumps(await browser.installability())
    elif verb == "version":
        return await browser.version()
    elif verb == "accessible":
        role, _, name = rest.partition(" ")
        return " ".join(await browser.accessible(role, name))
    else:
        raise RuntimeError("no such command: " + verb)
    return ""


def reply(text):
    print(text.rstrip().replace("\n", " "), flush=True)


async def main():
    # Stopped from outside, it still ends its browser.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(143))
    engine, profile, options = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3:]
    start = options[options.index("--") + 1:] if "--" in options else []
    if engine == "chromium" and not start:
        sys.exit("browser.py: Chromium's command is missing")
    browser = {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}[engine](profile, "--no-webgl" in options,
                                                                               start)
    try:
        await asyncio.wait_for(browser.connect(), TIMEOUT)
        reply("ok")
        for line in sys.stdin:
            line = line.strip()
            if line == "quit":
                break
            try:
                reply("ok " + await asyncio.wait_for(command(browser, line), TIMEOUT))
            except (RuntimeError, asyncio.TimeoutError, OSError) as error:
                reply("error " + (str(error) or type(error).__name__))
    except (RuntimeError, asyncio.TimeoutError, OSError, websockets.WebSocketException) as error:
        reply("error " + (str(error) or type(error).__name__))
    finally:
        # WebKitWebDriver ends its MiniBrowser with the session.
        if isinstance(browser, WebKit):
            try:
                await asyncio.wait_for(browser.close(), 20)
            except (RuntimeError, asyncio.TimeoutError, OSError):
                pass
        browser.process.terminate()
        try:
            browser.process.wait(20)
        except subprocess.TimeoutExpired:
            browser.process.kill()
            browser.process.wait()


asyncio.run(main())
