# A small driver of Debian's chromium over the DevTools protocol on a pipe
# (--remote-debugging-pipe: commands on the browser's fd 3, replies and events on its fd 4, each
# a JSON text ended by a NUL byte). Headless, with JavaScript off in every page it opens.
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class BrowserError(Exception):
    pass


def chromium_arguments(user_data_dir, scrollbars):
    arguments = [
        "--headless", "--remote-debugging-pipe", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
        "--disable-gpu", "--user-data-dir=" + user_data_dir,
    ]
    # Headless chromium shows a desktop browser's classic scrollbars unless told not to.
    if not scrollbars:
        arguments.append("--hide-scrollbars")
    # chromium's sandbox refuses to run as root; anyone else keeps it.
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    return arguments


class Browser:
    def __init__(self, timeout=30, scrollbars=True):
        executable = shutil.which("chromium")
        if executable is None:
            raise BrowserError("no chromium on PATH")
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="korven-chromium-")
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # The browser's fds 3 and 4 are set up by the shell it is started from.
        command = ["sh", "-c", 'exec "$@" 3<&%d 4>&%d' % (to_browser_read, from_browser_write),
                   "sh", executable] + chromium_arguments(self.profile, scrollbars) + ["about:blank"]
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, pass_fds=(to_browser_read, from_browser_write),
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.next_id = 0
        self.pending = b""
        self.events = []
        try:
            self.call("Browser.getVersion")
        except BrowserError as error:
            self.close()
            raise BrowserError("chromium did not start: %s" % error)

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")[-3000:]

    def _read_message(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("no answer from chromium in %ss" % self.timeout)
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("chromium closed its pipe\n" + self.output())
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session is not None:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + self.timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise BrowserError("%s: %s" % (method, reply["error"]))
                return reply["result"]
            self.events.append(reply)

    def wait_for_event(self, method, session):
        deadline = time.monotonic() + self.timeout
        for index, event in enumerate(self.events):
            if event.get("method") == method and event.get("sessionId") == session:
                return self.events.pop(index)
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method and event.get("sessionId") == session:
                return event
            self.events.append(event)

    def close(self):
        try:
            if self.process.poll() is None:
                try:
                    self.call("Browser.close")
                except BrowserError:
                    pass
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        finally:
            os.close(self.to_browser)
            os.close(self.from_browser)
            shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One tab with JavaScript off; everything it requested and logged is kept. Its viewport is
    width x height CSS pixels at scale device pixels each (a browser zoomed to 200 % in a window
    1280 pixels wide has 640 at scale 2)."""

    def __init__(self, browser, width, height, mobile=False, scale=1):
        self.browser = browser
        target = browser.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = browser.call("Target.attachToTarget", targetId=target,
                                    flatten=True)["sessionId"]
        for domain in ("Page", "Network", "Log", "Runtime", "Accessibility", "DOM"):
            self.call(domain + ".enable")
        self.call("Emulation.setScriptExecutionDisabled", value=True)
        self.resize(width, height, mobile, scale)

    def resize(self, width, height, mobile=False, scale=1):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=mobile)

    def call(self, method, **params):
        return self.browser.call(method, session=self.session, **params)

    def open(self, url):
        self.browser.events.clear()
        self.call("Page.navigate", url=url)
        self.browser.wait_for_event("Page.loadEventFired", self.session)
        # The page's own evaluation world: it runs even with the page's scripts off.
        frame = self.call("Page.getFrameTree")["frameTree"]["frame"]["id"]
        self.world = self.call("Page.createIsolatedWorld", frameId=frame,
                               worldName="korven-test")["executionContextId"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, contextId=self.world,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserError("evaluation failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def evaluate_async(self, expression):
        """Evaluates with the page's scripts let run (a promise's timers need them): for a
        checker injected after the page has loaded, as the page itself has no script."""
        self.call("Emulation.setScriptExecutionDisabled", value=False)
        try:
            result = self.call("Runtime.evaluate", expression=expression, contextId=self.world,
                               returnByValue=True, awaitPromise=True)
        finally:
            self.call("Emulation.setScriptExecutionDisabled", value=True)
        if "exceptionDetails" in result:
            raise BrowserError("evaluation failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def session_events(self, *methods):
        return [e for e in self.browser.events
                if e.get("sessionId") == self.session and e.get("method") in methods]
