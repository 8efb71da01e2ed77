#!/usr/bin/env python3
"""albedra serve in headless Chromium, as a user drives it: the page loads from the server
alone, moving the storage slider changes the net electricity and the charts, a refused value
shows the plant checks' words, a pinned design is compared, a sweep draws its curve, the
downloads are the request's files, and Ctrl-C stops the server.  Screenshots go to
ALBEDRA_TEST_OUT.  Exit 77 (skipped) without Chromium, its driver or selenium."""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

BIN = os.path.abspath(os.environ.get("ALBEDRA_BIN", "build/albedra"))
WBIN = os.path.abspath(os.environ.get("ALBEDRA_WEATHER_BIN", "build/albedra-weather"))
CHROMIUM = os.environ.get("CHROMIUM") or "/usr/bin/chromium"
DRIVER = os.environ.get("CHROMEDRIVER") or "/usr/bin/chromedriver"
OUT = os.environ.get("ALBEDRA_TEST_OUT") or tempfile.mkdtemp(prefix="serve-browser-")

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError:
    print("selenium not installed (Debian: python3-selenium): skipped")
    sys.exit(77)
if not (os.access(CHROMIUM, os.X_OK) and os.access(DRIVER, os.X_OK)):
    print("chromium or chromedriver not found (Debian: chromium chromium-driver): skipped")
    sys.exit(77)

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def wait(driver, script, what, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        v = driver.execute_script(script)
        if v:
            return v
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


os.makedirs(OUT, exist_ok=True)
work = tempfile.mkdtemp(prefix="serve-browser-run-")
# Two synthetic years at two sites: the page offers both.
for name, site in (("daggett.dat", ["34.897", "117.022", "8"]), ("tucson.dat", ["32.13", "110.95", "7"])):
    subprocess.run([WBIN, "synth", "--alat", site[0], "--along", site[1], "--zone", site[2], "--year", "1977",
                    "-o", os.path.join(work, name)], check=True, capture_output=True)

# A generous time limit: a sanitizer build takes a second or more per plant-year.
server = subprocess.Popen([BIN, "serve", "--port", "0", "--time-limit", "200", "--weather", "daggett.dat",
                           "--weather", "tucson.dat"],
                          cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
first = server.stdout.readline()
m = re.search(r"(http://127\.0\.0\.1:\d+/)", first)
if not m:
    print("the server printed no address: " + first + server.stderr.read())
    server.kill()
    sys.exit(1)
url = m.group(1)
print("server at " + url)

options = webdriver.ChromeOptions()
options.binary_location = CHROMIUM
flags = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--no-first-run", "--user-data-dir=" + tempfile.mkdtemp(prefix="serve-chromium-"),
         "--window-size=1400,1900"]
if os.geteuid() == 0:
    flags.append("--no-sandbox")
for f in flags:
    options.add_argument(f)
options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
driver = webdriver.Chrome(service=Service(DRIVER), options=options)
downloads = os.path.join(work, "downloads")
os.makedirs(downloads)
driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})

NET = "return Number(document.querySelector('.number[data-key=net_electricity]').dataset.value)"
IDLE = "return albedraLive.ready && !document.getElementById('head').classList.contains('busy')"


def chart_data(chart_id, series=0):
    return driver.execute_script(
        "return echarts.getInstanceByDom(document.getElementById(arguments[0])).getOption().series[arguments[1]].data",
        chart_id, series)


def settle(answers_before):
    wait(driver, "return albedraLive.answers + albedraLive.errors > %d" % answers_before, "an answer")
    wait(driver, IDLE, "the page to settle")


try:
    driver.get(url)
    wait(driver, IDLE, "the first plant-year")
    net0 = driver.execute_script(NET)
    monthly0 = chart_data("chart-monthly")
    storage0 = max(v[1] for v in chart_data("chart-storage"))
    live = driver.execute_script("return albedraLive")
    print("first run: net %.1f MWh(e); server %.1f ms per plant-year, answered in %.0f ms, drawn in %.0f ms"
          % (net0, live["serverMs"], live["roundTripMs"], live["totalMs"]))
    check(net0 > 0 and len(monthly0) == 12, "the default plant's net electricity and months are shown")
    check("ms per plant-year" in driver.find_element(By.ID, "timing").text, "the server's time per plant-year is shown")
    driver.save_screenshot(os.path.join(OUT, "serve-01-default.png"))

    # Move the storage slider to its right end: the year is simulated again and redrawn.
    answers = driver.execute_script("return albedraLive.answers")
    slider = driver.find_element(By.ID, "range-EMAX")
    slider.send_keys(Keys.END)
    settle(answers)
    net1 = driver.execute_script(NET)
    emax1 = float(driver.find_element(By.ID, "num-EMAX").get_attribute("value"))
    storage1 = max(v[1] for v in chart_data("chart-storage"))
    check(emax1 > 330, "the slider moved EMAX up (to %g)" % emax1)
    check(net1 != net0, "the net electricity changed (%.1f -> %.1f MWh(e))" % (net0, net1))
    check(chart_data("chart-monthly") != monthly0, "the monthly chart changed")
    check(storage1 > storage0, "the stored-energy chart reaches higher (%.0f -> %.0f MWh(t))" % (storage0, storage1))
    live = driver.execute_script("return albedraLive")
    print("after the slider: server %.1f ms per plant-year, answered in %.0f ms, drawn in %.0f ms"
          % (live["serverMs"], live["roundTripMs"], live["totalMs"]))
    driver.save_screenshot(os.path.join(OUT, "serve-02-storage-raised.png"))

    # A value the plant refuses: the plant checks' words, and the figures stay.
    answers = driver.execute_script("return albedraLive.answers + albedraLive.errors")
    box = driver.find_element(By.ID, "num-EMAX")
    box.clear()
    box.send_keys("-5", Keys.TAB)
    settle(answers)
    err = driver.find_element(By.ID, "request-error").text
    check("EMAX = -5 is below 0" in err, "a refused value shows the plant file's message: " + err.replace("\n", " "))
    answers = driver.execute_script("return albedraLive.answers")
    box.clear()
    box.send_keys("1000", Keys.TAB)
    settle(answers)
    net_pin = driver.execute_script(NET)

    # Pin, then change the dispatch and the weather: the figures side by side with the differences.
    driver.find_element(By.ID, "pin").click()
    answers = driver.execute_script("return albedraLive.answers")
    Select(driver.find_element(By.ID, "dispatch-select")).select_by_value("1")
    settle(answers)
    answers = driver.execute_script("return albedraLive.answers")
    Select(driver.find_element(By.ID, "weather-select")).select_by_value("tucson.dat")
    settle(answers)
    compare = driver.find_element(By.ID, "compare-table").text
    delta = driver.execute_script("return Number(document.querySelector('.card[data-key=net_electricity] .delta').dataset.delta)")
    net2 = driver.execute_script(NET)
    check("IDISP" in compare and "tucson.dat" in compare, "the comparison lists what differs: " + compare.replace("\n", " | "))
    check(abs(delta - (net2 - net_pin)) < 1e-6 * max(1.0, abs(net_pin)), "the card shows the difference to the pinned design")
    check(len(chart_data("chart-monthly", 1)) == 12, "the monthly chart shows the pinned design beside")
    check(driver.execute_script("return albedraLive.last.summary.weather.name") == "tucson.dat", "the weather chosen is run")
    driver.save_screenshot(os.path.join(OUT, "serve-03-pinned-compare.png"))

    # A variable by name from the table, with its unit and range.
    driver.find_element(By.ID, "var-name").send_keys("TPFSL", Keys.ENTER)
    ctl = driver.find_element(By.ID, "ctl-TPFSL").text
    check("MW" in ctl and "accepted" in ctl, "a variable added by name shows its unit and range: " + ctl.replace("\n", " "))

    # A design quantity and a cost: the solar multiple resizes the plant, the heliostat cost
    # moves the LCOE and not the electricity.
    LCOE = "return Number(document.querySelector('.number[data-key=lcoe]').dataset.value)"
    YIELD = "return Number(document.querySelector('.number[data-key=specific_yield]').dataset.value)"
    lcoe0, yield0, net3 = driver.execute_script(LCOE), driver.execute_script(YIELD), driver.execute_script(NET)
    answers = driver.execute_script("return albedraLive.answers")
    driver.find_element(By.ID, "range-design-solar_multiple").send_keys(Keys.ARROW_RIGHT * 10)
    settle(answers)
    time.sleep(0.3)
    wait(driver, IDLE, "the page to settle")
    sm = driver.execute_script("return albedraLive.last.summary.design.solar_multiple.value")
    lcoe1, yield1 = driver.execute_script(LCOE), driver.execute_script(YIELD)
    check(sm > 1.5, "the solar multiple slider resized the plant (solar multiple %.3f)" % sm)
    check(lcoe1 != lcoe0 and yield1 != yield0,
          "the LCOE and specific yield follow the solar multiple (%.1f -> %.1f $/MWh, %.1f -> %.1f kWh(e)/m2)"
          % (lcoe0, lcoe1, yield0, yield1))
    net4 = driver.execute_script(NET)
    answers = driver.execute_script("return albedraLive.answers")
    box = driver.find_element(By.ID, "num-cost-heliostat_field")
    box.clear()
    box.send_keys("200", Keys.TAB)
    settle(answers)
    lcoe2 = driver.execute_script(LCOE)
    check(lcoe2 > lcoe1 and driver.execute_script(NET) == net4,
          "a dearer heliostat field raises the LCOE (%.1f -> %.1f $/MWh), the electricity stays" % (lcoe1, lcoe2))
    field = chart_data("chart-capex")[1]
    check(abs(field - driver.execute_script("return albedraLive.last.summary.economics.capex_by_category.field") / 1e6) < 1e-6,
          "the cost chart shows the field's cost")
    driver.execute_script("document.getElementById('capex-section').scrollIntoView()")
    driver.save_screenshot(os.path.join(OUT, "serve-05-design-costs.png"))

    # A sweep of 25 storage sizes, drawn with the current design marked.
    t0 = time.time()
    driver.find_element(By.ID, "sweep-run").click()
    wait(driver, "return albedraLive.sweeps === 1", "the sweep", timeout=150)
    sweep_s = time.time() - t0
    pts = chart_data("chart-sweep")
    mark = driver.execute_script(
        "return echarts.getInstanceByDom(document.getElementById('chart-sweep')).getOption().series[0].markLine.data[0].xAxis")
    check(len(pts) == 25, "the sweep curve has 25 points")
    check(mark == 1000, "the current EMAX is marked on the curve (%s)" % mark)
    print("sweep of 25: %.2f s in the browser; %s" % (sweep_s, driver.find_element(By.ID, "sweep-info").text))
    driver.execute_script("document.getElementById('chart-sweep').scrollIntoView({block: 'end'})")
    driver.save_screenshot(os.path.join(OUT, "serve-04-sweep.png"))

    # Downloads: the request's plant file, summary and steps.
    for button, name in (("dl-plant", "ALBNML.DAT"), ("dl-summary", "summary.json"), ("dl-steps", "steps.csv")):
        driver.find_element(By.ID, button).click()
        path = os.path.join(downloads, name)
        end = time.time() + 60
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.1)
        check(os.path.exists(path), "download " + name)
    time.sleep(0.5)
    plant = open(os.path.join(downloads, "ALBNML.DAT")).read()
    check(re.search(r"EMAX = 1000\b", plant) is not None and re.search(r"IDISP = 1\b", plant) is not None,
          "the plant file holds the values set")
    summary = json.load(open(os.path.join(downloads, "summary.json")))
    check(abs(summary["annual"]["net_electricity"]["value"] - driver.execute_script(NET)) < 1e-3 and
          abs(summary["economics"]["lcoe"] - lcoe2) < 1e-3, "summary.json is the run on the page")
    check(open(os.path.join(downloads, "steps.csv")).readline().startswith("day,hour [h]"), "steps.csv has its header")

    # Offline: nothing but this server was asked for anything; no script errors.
    others = driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name).filter(n => !n.startsWith(location.origin))")
    check(others == [], "the page asks nothing of any other host: %s" % others)
    severe = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE" and "400" not in e["message"]]
    check(severe == [], "no script errors: %s" % severe)
finally:
    driver.quit()

server.send_signal(signal.SIGINT)
try:
    rest, err = server.communicate(timeout=15)
except subprocess.TimeoutExpired:
    server.kill()
    rest, err = server.communicate()
check(server.returncode == 0 and "stopped" in rest, "Ctrl-C stops the server cleanly (status %s)" % server.returncode)
print("screenshots in " + OUT)
sys.exit(1 if failures else 0)
