// The upload page in a real browser: Debian's Chromium, headless, against the program's upload
// server on 127.0.0.1:8080. Every upload is checked on disk, byte for byte.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");

const origin = "http://127.0.0.1:8080";
const pageFile = process.env.VEM_PAGE;
const library = process.env.VEM_LIBRARY;
const pictures = process.env.VEM_PICTURES;

const viewports = {
  phone: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
  desktop: { viewport: { width: 1280, height: 800 } },
};

let browser;

before(async () => {
  // playwright-core starts the browser on a fresh temporary profile of its own and removes it after.
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--no-proxy-server"],
  });
});

after(async () => {
  await browser?.close();
});

// Bytes that a careless multipart writer or reader would damage: every byte value, line ends and
// the dashes that open a delimiter.
function awkwardBytes(size) {
  const bytes = crypto.randomBytes(size);
  const pattern = Buffer.from("\r\n--\r\n\r\n--\0\xff", "latin1");
  pattern.copy(bytes, 0);
  pattern.copy(bytes, Math.max(0, size - pattern.length));
  return bytes;
}

function assertStored(name, expected) {
  const file = path.join(library, name);
  assert.ok(fs.existsSync(file), `${name} is not in the library folder`);
  const stored = fs.readFileSync(file);
  assert.equal(stored.length, expected.length, `${name}: stored size`);
  const differs = stored.findIndex((byte, i) => byte !== expected[i]);
  assert.equal(differs, -1, `${name}: first differing byte at offset ${differs}`);
}

async function openPage(options) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  // Counts the page's requests in flight, to see that the files go one after another. The end of
  // a request is noted when it opens, so that it counts before the page's own handlers run.
  await page.addInitScript(() => {
    const count = (window.uploadRequests = { inFlight: 0, most: 0, sent: 0 });
    const { open, send } = XMLHttpRequest.prototype;
    XMLHttpRequest.prototype.open = function (...args) {
      this.addEventListener("loadend", () => count.inFlight--);
      return open.apply(this, args);
    };
    XMLHttpRequest.prototype.send = function (body) {
      count.sent++;
      count.most = Math.max(count.most, ++count.inFlight);
      return send.call(this, body);
    };
  });
  const response = await page.goto(origin + "/");
  return { context, page, response };
}

async function chooseFiles(page, files) {
  await page.getByLabel("Choose files to upload").setInputFiles(
    files.map(({ name, buffer }) => ({ name, mimeType: "application/octet-stream", buffer })));
}

// Limits what the page may send per second; -1 lifts the limit.
async function limitUpload(devtools, bytesPerSecond) {
  await devtools.send("Network.emulateNetworkConditions",
                      { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: bytesPerSecond });
}

// Waits until every row of the results list has ended, and gives each row's name, kind and result.
async function finishedRows(page, count) {
  await page.waitForFunction(
    (n) => document.querySelectorAll("#results .stored, #results .failed").length === n, count);
  return page.$$eval("#results li", (rows) => rows.map((row) => ({
    name: row.querySelector(".file-name").textContent,
    kind: row.querySelector(".kind").textContent,
    state: row.className.replace("upload ", ""),
    result: row.querySelector(".result").textContent,
    progress: row.querySelector("progress").value,
  })));
}

test("GET and HEAD of / answer with the upload page and its headers", async () => {
  const asset = fs.readFileSync(pageFile);
  const type = asset.every((byte) => byte < 0x80) ? "text/html" : "text/html; charset=utf-8";
  const { context, page, response } = await openPage(viewports.desktop);
  try {
    assert.equal(response.status(), 200);
    const headers = response.headers();
    assert.equal(headers["content-type"], type);
    assert.equal(headers["content-length"], String(asset.length));
    assert.ok((await response.body()).equals(asset), "the page served is not the asset byte for byte");

    const head = await page.evaluate(async () => {
      const reply = await fetch("/", { method: "HEAD", cache: "no-store" });
      return { status: reply.status, type: reply.headers.get("content-type"),
               length: reply.headers.get("content-length"), body: await reply.text() };
    });
    assert.deepEqual(head, { status: 200, type, length: "0", body: "" });
  } finally {
    await context.close();
  }
});

// The answer is shown as a page, a name outside ASCII too: a reply of an unnamed type would be
// offered as a download instead.
for (const name of ["plain.bin", "波形.bin"]) {
  test(`without JavaScript the plain form stores one file byte for byte and shows the answer: ${name}`, async () => {
    const { context, page } = await openPage({ ...viewports.desktop, javaScriptEnabled: false });
    try {
      const form = page.locator("form");
      assert.equal(await form.getAttribute("method"), "post");
      assert.equal(await form.getAttribute("action"), "/upload");
      assert.equal(await form.getAttribute("enctype"), "multipart/form-data");
      const input = page.getByLabel("Choose a file to upload");
      assert.equal(await input.getAttribute("type"), "file");
      assert.equal(await input.getAttribute("multiple"), null, "the plain form offers several files");
      if (name === "plain.bin")
        await page.screenshot({ path: path.join(pictures, "upload-page-no-script.png"), fullPage: true });

      const downloads = [];
      page.on("download", (file) => downloads.push(file.suggestedFilename()));
      const bytes = awkwardBytes(300_000);
      await input.setInputFiles({ name, mimeType: "application/octet-stream", buffer: bytes });
      const [answer, shown] = await Promise.all([
        page.waitForResponse(origin + "/upload"),
        page.waitForURL(origin + "/upload").then(() => true, () => false),
        page.getByRole("button", { name: "Upload", exact: true }).click(),
      ]);
      assert.deepEqual(downloads, [], "the answer was offered as a download");
      assert.ok(shown, "the answer was not shown as a page");
      assert.equal(answer.headers()["content-type"], "text/plain; charset=utf-8");
      assert.equal(await page.locator("body").innerText(), `File uploaded: ${name}`);
      assertStored(name, bytes);
    } finally {
      await context.close();
    }
  });
}

// One waveform with all its side files, the stop file and an empty file.
function waveformSet() {
  return [
    { name: "sine.bin", kind: "waveform", buffer: awkwardBytes(2 << 20) },
    { name: "sine.txt", kind: "description", buffer: Buffer.from("Sine, 1 kHz\nA pure tone at full scale.\n") },
    { name: "sine.png", kind: "thumbnail", buffer: awkwardBytes(20_000) },
    { name: "sine.neg", kind: "negative variant", buffer: awkwardBytes(2 << 20) },
    { name: "zero.bin", kind: "stop file", buffer: Buffer.alloc(65_536) },
    { name: "empty.bin", kind: "waveform", buffer: Buffer.alloc(0) },
  ];
}

for (const [size, options] of Object.entries(viewports)) {
  test(`on a ${size}, several chosen files each go in their own request and show their result`, async () => {
    const files = waveformSet();
    const { context, page } = await openPage(options);
    try {
      // The upload is slowed down so that the picture shows a file on its way.
      const devtools = await context.newCDPSession(page);
      await limitUpload(devtools, 1 << 20);
      await chooseFiles(page, files);
      await page.waitForFunction(() => {
        const bar = document.querySelector("#results .sending progress");
        return bar !== null && bar.value > 5 && bar.value < 95;
      });
      await page.screenshot({ path: path.join(pictures, `upload-page-${size}-during.png`), fullPage: true });
      await limitUpload(devtools, -1);

      const rows = await finishedRows(page, files.length);
      await page.screenshot({ path: path.join(pictures, `upload-page-${size}-after.png`), fullPage: true });
      assert.deepEqual(rows, files.map(({ name, kind }) => (
        { name, kind, state: "stored", result: `File uploaded: ${name}`, progress: 100 })));
      for (const { name, buffer } of files) assertStored(name, buffer);

      assert.deepEqual(await page.evaluate(() => window.uploadRequests),
                       { inFlight: 0, most: 1, sent: files.length });
      assert.equal(await page.locator("#summary").textContent(), `${files.length} stored`);
      const announced = await page.locator("[aria-live]").innerText();
      for (const { name } of files) assert.match(announced, new RegExp(`${name}: File uploaded: ${name}`));
      assert.match(announced, new RegExp(`All done: ${files.length} stored\\.`));
    } finally {
      await context.close();
    }
  });
}

test("a file the server cannot store shows its error and the next file still goes", async () => {
  // A folder stands where the second file would be stored, so the server fails to store it.
  fs.mkdirSync(path.join(library, "taken.bin"), { recursive: true });
  const files = [
    { name: "before.bin", buffer: awkwardBytes(50_000) },
    { name: "taken.bin", buffer: awkwardBytes(50_000) },
    { name: "after.bin", buffer: awkwardBytes(50_000) },
  ];
  const { context, page } = await openPage(viewports.desktop);
  try {
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "file-input",
                 "the keyboard does not reach the file chooser first");
    await chooseFiles(page, files);
    const rows = await finishedRows(page, files.length);
    await page.screenshot({ path: path.join(pictures, "upload-page-desktop-failure.png"), fullPage: true });
    assert.deepEqual(rows.map(({ name, state, result }) => ({ name, state, result })), [
      { name: "before.bin", state: "stored", result: "File uploaded: before.bin" },
      { name: "taken.bin", state: "failed", result: "Internal Server Error (500)" },
      { name: "after.bin", state: "stored", result: "File uploaded: after.bin" },
    ]);
    assertStored("before.bin", files[0].buffer);
    assertStored("after.bin", files[2].buffer);
    assert.ok(fs.statSync(path.join(library, "taken.bin")).isDirectory(), "the folder was replaced");
    assert.equal(await page.locator("#summary").textContent(), "2 stored, 1 failed");
    assert.match(await page.locator("[aria-live]").innerText(), /taken\.bin failed: Internal Server Error \(500\)/);
  } finally {
    await context.close();
  }
});

test("files dropped on the page are sent, names outside ASCII included", async () => {
  const files = [
    { name: "Grüße.bin", bytes: [...awkwardBytes(10_000)] },
    { name: "dropped.txt", bytes: [...Buffer.from("Dropped\nLine two\n")] },
  ];
  const { context, page } = await openPage(viewports.desktop);
  try {
    const transfer = await page.evaluateHandle((list) => {
      const data = new DataTransfer();
      for (const { name, bytes } of list) data.items.add(new File([new Uint8Array(bytes)], name));
      return data;
    }, files);
    await page.dispatchEvent("#drop-zone", "dragover", { dataTransfer: transfer });
    assert.match(await page.locator("#drop-zone").getAttribute("class"), /dragging/);
    await page.screenshot({ path: path.join(pictures, "upload-page-desktop-dragging.png") });
    await page.dispatchEvent("#drop-zone", "drop", { dataTransfer: transfer });
    const rows = await finishedRows(page, files.length);
    assert.deepEqual(rows.map(({ name, result }) => ({ name, result })),
                     files.map(({ name }) => ({ name, result: `File uploaded: ${name}` })));
    for (const { name, bytes } of files) assertStored(name, Buffer.from(bytes));
    assert.doesNotMatch(await page.locator("#drop-zone").getAttribute("class"), /dragging/);
  } finally {
    await context.close();
  }
});
