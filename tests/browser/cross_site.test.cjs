// Pages of other sites in real browsers, Debian's Chromium and Firefox ESR (headless, driven by
// puppeteer-core), try to write into the library of the program on 127.0.0.1:8080: a page of
// another site (served here from 127.0.0.2) posts an upload with fetch in no-cors mode and with a
// form its script fills and submits, and a page of another site's domain resolved to the program
// (DNS rebinding, as the private /etc/hosts of the test resolves rebind.test) posts one of its
// own. The library is unchanged after each, and the program's log shows every refusal. The
// program's own page still uploads, by its address, by the machine's host name and by a name the
// operator added.
"use strict";
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const board = "http://127.0.0.1:8080";
const otherSite = "http://127.0.0.2:8081";
const rebound = "http://rebind.test:8080";
const library = process.env.VEM_LIBRARY;
const programLog = process.env.VEM_PROGRAM_LOG;
const pictures = process.env.VEM_PICTURES;
const scratch = process.env.VEM_SCRATCH;
const ownNames = [board, `http://${process.env.VEM_HOST_NAME}:8080`, `http://${process.env.VEM_ADDED_NAME}:8080`];

// How each browser is launched, with scripts of pages on and off.
const chromiumArgs = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                      "--disable-background-networking", "--disable-component-update",
                      "--disable-sync", "--no-proxy-server"];
const firefoxPrefs = {
  "network.proxy.type": 0,
  "network.trr.mode": 5,
  "dom.security.https_first": false,
  "dom.security.https_only_mode": false,
  "browser.safebrowsing.malware.enabled": false,
  "browser.safebrowsing.phishing.enabled": false,
};
const browsers = {
  chromium: (scripts) => ({
    browser: "chrome",
    executablePath: "/usr/bin/chromium",
    args: scripts ? chromiumArgs : [...chromiumArgs, "--blink-settings=scriptEnabled=false"],
  }),
  firefox: (scripts) => ({
    browser: "firefox",
    executablePath: "/usr/bin/firefox-esr",
    extraPrefsFirefox: { ...firefoxPrefs, "javascript.enabled": scripts },
  }),
};

function launch(name, scripts) {
  return puppeteer.launch({
    ...browsers[name](scripts), headless: true,
    userDataDir: fs.mkdtempSync(path.join(scratch, `${name}-profile-`)),
  });
}

// The other site: one page whose script can send a file to any address in the two ways a page
// may without asking.
const attackPage = `<!doctype html>
<meta charset="utf-8"><title>Another site</title>
<form id="attack" method="post" enctype="multipart/form-data"><input type="file" name="file"></form>
<script>
  function fileOf(name, text) { return new File([text], name, { type: "application/octet-stream" }); }
  window.sendByFetch = async (target, name, text) => {
    const body = new FormData();
    body.append("file", fileOf(name, text));
    const answer = await fetch(target + "/upload", { method: "POST", mode: "no-cors", body });
    return answer.type;
  };
  window.sendByForm = (target, name, text) => {
    const form = document.getElementById("attack");
    const files = new DataTransfer();
    files.items.add(fileOf(name, text));
    form.elements.file.files = files.files;
    form.action = target + "/upload";
    form.submit();
  };
</script>`;

let otherSiteServer;

before(async () => {
  otherSiteServer = http.createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end(attackPage);
  });
  await new Promise((resolve) => otherSiteServer.listen(8081, "127.0.0.2", resolve));
});

after(() => otherSiteServer?.close());

// The library's files and their bytes.
function libraryState() {
  const state = {};
  for (const name of fs.readdirSync(library).sort())
    state[name] = crypto.createHash("sha256").update(fs.readFileSync(path.join(library, name))).digest("hex");
  return state;
}

function refusalsLogged() {
  const log = fs.readFileSync(programLog, "utf8");
  return {
    forbidden: (log.match(/ \[403\] \/upload\n/g) ?? []).length,
    crossSite: (log.match(/^write refused, cross-site origin: /gm) ?? []).length,
    unknownName: (log.match(/^write refused, unknown host name: /gm) ?? []).length,
  };
}

// Waits until the log shows `count` more refusals than `before` of the kind, at most 10 s.
async function waitForRefusals(before, kind, count) {
  for (let i = 0; i < 100; i++) {
    const now = refusalsLogged();
    if (now[kind] >= before[kind] + count && now.forbidden >= before.forbidden + count) return now;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`the log shows no ${count} more refusals (${kind})`);
}

for (const name of Object.keys(browsers)) {
  describe(name, () => {
    let browser;

    before(async () => {
      browser = await launch(name, true);
    });

    after(async () => {
      await browser?.close();
    });

    test("a page of another site changes nothing, by fetch nor by a form", async () => {
      fs.writeFileSync(path.join(library, "zero.bin"), "the stop file");
      const before = libraryState();
      const logged = refusalsLogged();
      const page = await browser.newPage();
      try {
        await page.goto(otherSite + "/");
        // The answer comes once a stored file is in place: the library is looked at right after.
        assert.equal(await page.evaluate((target) => window.sendByFetch(target, "zero.bin", "by fetch"), board),
                     "opaque");
        assert.deepEqual(libraryState(), before, "fetch changed the library");
        await waitForRefusals(logged, "crossSite", 1);

        await Promise.all([
          page.waitForNavigation(),
          page.evaluate((target) => window.sendByForm(target, "zero.bin", "by a form"), board),
        ]);
        assert.deepEqual(libraryState(), before, "the form changed the library");
        assert.equal(page.url(), board + "/upload");
        assert.match(await page.evaluate(() => document.body.innerText),
                     /^Forbidden: a page of another site sent this upload \(Sec-Fetch-Site: cross-site\)/);
        await page.screenshot({ path: path.join(pictures, `cross-site-form-${name}.png`) });
        await waitForRefusals(logged, "crossSite", 2);
      } finally {
        await page.close();
      }
    });

    test("after DNS rebinding, a page of another site's domain changes nothing", async () => {
      const before = libraryState();
      const logged = refusalsLogged();
      const page = await browser.newPage();
      try {
        // The page of rebind.test, now resolved to the program: its script may even read the answer.
        await page.goto(rebound + "/");
        const answer = await page.evaluate(async () => {
          const body = new FormData();
          body.append("file", new File(["rebound"], "zero.bin"));
          const reply = await fetch("/upload", { method: "POST", body });
          return { status: reply.status, text: await reply.text() };
        });
        assert.deepEqual(libraryState(), before, "the rebound page changed the library");
        assert.equal(answer.status, 403);
        assert.match(answer.text, /^Forbidden: this server takes no uploads by the name this request reached it by \(Host: rebind\.test:8080\)/);
        assert.match(answer.text, /VEMRADYNE_ALLOWED_HOSTS/);
        await waitForRefusals(logged, "unknownName", 1);
      } finally {
        await page.close();
      }
    });

    for (const origin of ownNames) {
      test(`the program's own page still uploads: ${origin}`, async () => {
        const stored = `${name}-${new URL(origin).hostname}.bin`;
        const bytes = crypto.randomBytes(200_000);
        const file = path.join(scratch, stored);
        fs.writeFileSync(file, bytes);
        const page = await browser.newPage();
        try {
          await page.goto(origin + "/");
          const input = await page.$("#file-input");
          await input.uploadFile(file);
          await page.waitForFunction(() => document.querySelector("#results .stored, #results .failed"));
          assert.equal(await page.$eval("#results .result", (row) => row.textContent), `File uploaded: ${stored}`);
          if (origin === ownNames[1])
            await page.screenshot({ path: path.join(pictures, `own-page-host-name-${name}.png`), fullPage: true });
          assert.ok(fs.readFileSync(path.join(library, stored)).equals(bytes), `${stored} is not stored byte for byte`);
        } finally {
          await page.close();
        }
      });
    }

    test("the program's own page still uploads without JavaScript", async () => {
      const stored = `${name}-no-script.bin`;
      const bytes = crypto.randomBytes(100_000);
      const file = path.join(scratch, stored);
      fs.writeFileSync(file, bytes);
      const withoutScripts = await launch(name, false);
      try {
        const page = await withoutScripts.newPage();
        await page.goto(ownNames[1] + "/");
        await (await page.$("#file-input")).uploadFile(file);
        // The button is pressed from the keyboard: Firefox's driver cannot click without scripts.
        await (await page.$("#send-button")).focus();
        await Promise.all([page.waitForNavigation(), page.keyboard.press("Enter")]);
        assert.equal(await page.$eval("body", (body) => body.innerText), `File uploaded: ${stored}`);
        assert.ok(fs.readFileSync(path.join(library, stored)).equals(bytes), `${stored} is not stored byte for byte`);
      } finally {
        await withoutScripts.close();
      }
    });
  });
}
