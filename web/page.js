// The page around the core (its calls in core.js): the window's two
// buttons, the choices the core offers, the preview, the border check and
// the error box. Every picture stays in this browser; nothing here makes a
// request.
"use strict";

(async () => {
  const $ = (id) => document.getElementById(id);
  const root = document.documentElement;

  const core = await openTamarellCore();
  const { choices } = core;

  // What the live region says: a load, a download, an error.
  function announce(text) {
    $("status").textContent = text;
  }

  function showError(error) {
    const text = errorText(error, choices);
    $("error-text").textContent = text;
    announce(text);
    $("error-box").showModal();
    $("error-ok").focus();
  }

  // "2.1 MB", "840 KB", "512 bytes".
  function sizeInWords(bytes) {
    if (bytes < 1024) return `${bytes} bytes`;
    if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
    return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
  }

  // The choices the core offers, each a select's options: its word as the
  // value, its label as the text, the first chosen.
  function offer(id, rows) {
    $(id).replaceChildren(...rows.map((row) => new Option(row.label, row.word)));
  }
  offer("target", choices.targets);
  offer("fit", choices.fits);
  offer("dither", choices.dithers);
  offer("frames", choices.frames);
  // No file filter: the core tells a picture by its first bytes, so a file
  // without an extension (or with a wrong one) is read all the same.
  $("preview").width = choices.screen.width;
  $("preview").height = choices.screen.height;

  // Runs `work` and measures it as `name` (the speed test reports them).
  async function timed(name, work) {
    const start = performance.now();
    try {
      return await work();
    } finally {
      performance.measure(name, { start, end: performance.now() });
    }
  }

  // The browser decodes JPEG, PNG, GIF, WebP and what else it can: `blob`,
  // a file or a part of one, to {width, height, pixels} (see core.handOver)
  // with scaled(width), the same picture drawn at a smaller width, and
  // close(), or null when it does not decode. `opaque` says that the picture
  // has no alpha (a JPEG).
  async function decodeInBrowser(blob, opaque = false) {
    let bitmap;
    try {
      // The browser brings a picture with a colour profile to sRGB and
      // stands it upright by its EXIF orientation, as the command line does.
      // Alpha is kept unpremultiplied, so that a translucent pixel keeps its
      // colour exactly; an opaque picture's pixels are the same either way,
      // and Chromium decodes and draws it premultiplied in about half the time.
      bitmap = await timed("tamarell-browser-decode", () => createImageBitmap(blob, {
        colorSpaceConversion: "default", premultiplyAlpha: opaque ? "default" : "none", imageOrientation: "from-image",
      }));
    } catch {
      return null;
    }
    // The picture's pixels at width x height, drawn on a canvas.
    const drawn = (width, height) => ({
      width,
      height,
      pixels() {
        const start = performance.now();
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext("2d", { willReadFrequently: true });
        context.drawImage(bitmap, 0, 0, width, height);
        const data = context.getImageData(0, 0, width, height).data;
        performance.measure("tamarell-browser-pixels", { start, end: performance.now() });
        return data;
      },
    });
    return {
      ...drawn(bitmap.width, bitmap.height),
      scaled: (width) => drawn(width, Math.max(1, Math.round((bitmap.height * width) / bitmap.width))),
      close: () => bitmap.close(),
    };
  }

  async function busy(work) {
    root.dataset.busy = "true";
    // Let the busy cursor show before the work holds the page.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    try {
      await work();
    } catch (error) {
      showError(error);
    } finally {
      root.dataset.busy = "false";
    }
  }

  // A picture wider than this, from a file larger than this (a phone's
  // photo), is first given to the core drawn this wide, for a quick first
  // look (`sketch` of giveFile), then whole: the whole picture's pixels take
  // the browser a while to decode and hand over and the core to load.
  const SKETCH_FILE_BYTES = 1 << 20;
  const SKETCH_WIDTH = 1024;

  // Resolves once the page has drawn a frame with what was put on it.
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));

  // A JPEG part of a file decoded only about `width` x `height` (its size as
  // shown, which the core reads from the header), where the browser has
  // WebCodecs' ImageDecoder: Chromium decodes it at a reduced DCT scale, a
  // small part of the whole decode's work; Firefox decodes it whole and
  // scales it as it goes. Both bring it to sRGB as the whole picture. Gives
  // {width, height, pixels} as decodeInBrowser does, upright, or null where
  // the browser cannot (the caller then draws the whole picture smaller).
  async function firstLook(bytes, width, height) {
    if (typeof ImageDecoder !== "function" || !width || !height)
      return null;
    const scale = Math.min(1, SKETCH_WIDTH / width);
    const wanted = { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
    let decoder;
    let frame;
    try {
      decoder = new ImageDecoder({
        data: bytes, type: "image/jpeg", colorSpaceConversion: "default",
        desiredWidth: wanted.width, desiredHeight: wanted.height,
      });
      frame = (await decoder.decode()).image;
      // Chromium gives the pixels as stored, with the turn that stands them
      // upright (rotation, flip); Firefox gives them turned already, at the
      // size asked for. Either way the frame's display size is upright.
      const turned = frame.rotation !== undefined && (frame.rotation !== 0 || frame.flip);
      const w = turned ? frame.displayWidth : frame.codedWidth;
      const h = turned ? frame.displayHeight : frame.codedHeight;
      if (Math.abs(w * height - h * width) > Math.max(w, h) * Math.max(width, height) / 100)
        return null;  // not the shape the header gives: the turn was missed
      let data;
      if (turned) {
        // Drawn on a canvas, which applies the turn.
        const context = new OffscreenCanvas(w, h).getContext("2d", { willReadFrequently: true });
        context.drawImage(frame, 0, 0, w, h);
        data = context.getImageData(0, 0, w, h).data;
      } else {
        data = new Uint8Array(w * h * 4);
        await frame.copyTo(data, { format: "RGBA", colorSpace: "srgb" });
      }
      return { width: w, height: h, pixels: () => data };
    } catch {
      return null;
    } finally {
      frame?.close();
      decoder?.close();
    }
  }

  // Reads a file for the core: `checkSize(name, size)` (the core's check of
  // its size for this use) first, then the bytes, the parts the browser
  // decodes (the core says which) handed over before `use(name)` runs.
  // For a large picture, `sketch(name)` runs first with smaller pixels
  // handed over, and the page shows it before the whole picture is decoded;
  // what goes wrong there the whole load says again. Every failure names
  // the file, as the core's own messages do.
  async function giveFile(file, checkSize, use, sketch = null) {
    const decoded = [];
    try {
      checkSize(file.name, file.size);
      const bytes = new Uint8Array(await timed("tamarell-file-read", () => file.arrayBuffer()));
      const parts = core.openFile(file.name, bytes);
      const large = sketch && file.size > SKETCH_FILE_BYTES;
      let sketched = false;
      const tryToSketch = (looks) => {
        try {
          parts.forEach((part, i) => core.handOver(part, looks[i]));
          sketch(file.name);
          sketched = true;
        } catch {
          // The picture is loaded whole next, and refused there if it must be.
        }
      };
      if (large && parts.some(([, , width]) => width > SKETCH_WIDTH)) {
        const looks = await timed("tamarell-first-look", () => Promise.all(parts.map(([offset, length, width, height]) =>
          firstLook(bytes.subarray(offset, offset + length), width, height))));
        if (looks.every((look) => look))
          tryToSketch(looks);
        if (sketched)
          await painted();
      }
      // A part whose size the core read from a JPEG header is opaque.
      for (const [offset, length, width] of parts)
        decoded.push(await decodeInBrowser(file.slice(offset, offset + length), width > 0));
      if (large && !sketched && decoded.some((picture) => picture?.width > SKETCH_WIDTH)) {
        tryToSketch(decoded.map((picture) => picture?.scaled(Math.min(SKETCH_WIDTH, picture.width))));
        if (sketched)
          await painted();
      }
      await timed("tamarell-hand-over", () => parts.forEach((part, i) => core.handOver(part, decoded[i])));
      return use(file.name);
    } catch (error) {
      // The core's messages name the file, and its refusals are worded by
      // the page; what the browser says of reading the file does not.
      throw error instanceof CoreError ? error : new Error(`${file.name}: ${errorText(error, choices)}`);
    } finally {
      decoded.forEach((picture) => picture?.close());
    }
  }

  const rowOf = (rows, id) => rows.find((row) => row.word === $(id).value);

  // What a select's choice does, under it.
  function describe(id, rows) {
    $(`${id}-about`).textContent = rowOf(rows, id).about;
  }

  // Make's line (the setup its file is for and where the file goes) and the
  // window's five steps for it.
  function describeTarget(target) {
    const perGame = target.perGame ? ` ${target.perGame}.` : "";
    $("target-about").textContent = `For ${target.setup}. ${target.putIt}.${perGame}`;
    target.steps.forEach((step, i) => { $(`step${i + 1}`).textContent = step; });
    $("window").classList.toggle("for-loader", target.folder !== "");
  }

  // The background is the fit's own until one is picked.
  let backgroundPicked = false;
  function showFitBackground() {
    if (!backgroundPicked)
      $("background").value = rowOf(choices.fits, "fit").background;
  }

  // Some frame counts (two, dithered together, for the cartridge only) keep
  // Make and Dither at their first choices: those selects then show those
  // choices and are out of use, and get the user's back afterwards.
  const heldBack = {};
  function holdChoices() {
    const fixed = rowOf(choices.frames, "frames").fixesTargetAndDither;
    for (const [id, rows] of [["target", choices.targets], ["dither", choices.dithers]]) {
      if (fixed && !$(id).disabled) {
        heldBack[id] = $(id).value;
        $(id).value = rows[0].word;
      } else if (!fixed && $(id).disabled) {
        $(id).value = heldBack[id];
      }
      $(id).disabled = fixed;
    }
    describe("dither", choices.dithers);
    describe("frames", choices.frames);
    describeTarget(rowOf(choices.targets, "target"));
    showFitBackground();
  }

  // The settings the page's controls choose.
  function chosen() {
    return {
      target: $("target").value,
      fit: $("fit").value,
      dither: $("dither").value,
      frames: $("frames").value,
      background: backgroundPicked ? $("background").value : "",
      crop: framing.crop(),
    };
  }

  // Whether the user chose a fit: a new picture then keeps it.
  let fitChosen = false;
  const framing = startFraming({
    core,
    settings: chosen,
    rerender: () => busy(render),
    setFit: (word) => { $("fit").value = word; },
  });

  function showPreview() {
    $("preview").getContext("2d").putImageData(core.preview(), 0, 0);
    framing.shown();
  }

  // Renders the picture for the current choices and shows the preview.
  function render() {
    const settings = chosen();
    const start = performance.now();
    try {
      core.render(settings);
    } finally {
      performance.measure("tamarell-render", { start, end: performance.now() });
    }
    showPreview();
  }

  async function loadPicture(file) {
    const start = performance.now();
    // A new picture starts unframed, with the fit the core gives a picture
    // of its size as it loads it, unless the user chose one, so that it is
    // rendered once.
    const settings = { ...chosen(), crop: null };
    let sketched = false;
    const sketch = (name) => {
      const { preview, shown } = core.sketch(name, settings, fitChosen);
      $("preview").getContext("2d").putImageData(preview, 0, 0);
      framing.sketched(shown);
      sketched = true;
      performance.measure("tamarell-first-preview", { start, end: performance.now() });
    };
    await giveFile(file, core.checkPictureSize,
      (name) => timed("tamarell-core-load", () => core.load(name, settings, fitChosen)), sketch);
    $("fit").value = core.fit();
    await framing.loaded(file.name);
    showPreview();
    if (!sketched)
      performance.measure("tamarell-first-preview", { start, end: performance.now() });
    $("create").classList.add("pending");
    const what = `${file.name} (${sizeInWords(file.size)})`;
    $("picture-name").textContent = `Picture: ${what}`;
    announce(`Loaded ${what}.`);
  }

  function download(bytes, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function create() {
    $("create").classList.remove("pending");
    const start = performance.now();
    let file;
    try {
      file = core.create(chosen().target);
    } finally {
      performance.measure("tamarell-create", { start, end: performance.now() });
    }
    download(file.bytes, file.name);
    const target = rowOf(choices.targets, "target");
    announce(`Downloaded "${file.name}" (${sizeInWords(file.bytes.length)}). ${target.putIt}.`);
  }

  async function checkBorder(file) {
    $("check-report").textContent = await giveFile(file, core.checkBorderSize, core.check);
    announce(`Checked ${file.name}: the report is below.`);
  }

  // Each caption keeps to its place in the window: the first size from 11
  // down to 9 pixels at which the reference caption fits its width, as the
  // window chooses its font.
  function fitWindowFont() {
    const measure = document.createElement("canvas").getContext("2d");
    const family = getComputedStyle($("window")).fontFamily;
    for (const size of [11, 10, 9]) {
      measure.font = `${size}px ${family}`;
      if (measure.measureText("1. Select a border image").width <= 115 || size === 9) {
        $("window").style.fontSize = `${size}px`;
        $("create").style.fontSize = `${size}px`;
        return;
      }
    }
  }
  fitWindowFont();

  // The window's photograph, from the bytes built into the page.
  $("lcd-games").src = URL.createObjectURL(new Blob([core.lcdGames()], { type: "image/jpeg" }));

  $("select").addEventListener("click", () => $("picture-input").click());
  $("picture-input").addEventListener("change", (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file)
      busy(() => loadPicture(file));
  });
  $("create").addEventListener("click", () => busy(create));
  $("fit").addEventListener("change", () => {
    fitChosen = true;
    framing.fitChanged($("fit").value);
  });
  for (const id of ["target", "fit", "dither", "frames"]) {
    $(id).addEventListener("change", () => {
      holdChoices();
      busy(render);
    });
  }
  $("background").addEventListener("change", () => {
    backgroundPicked = true;
    busy(render);
  });
  $("background-reset").addEventListener("click", () => {
    backgroundPicked = false;
    showFitBackground();
    busy(render);
  });
  $("check-input").addEventListener("change", (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file)
      busy(() => checkBorder(file));
  });

  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  // A file dropped on the check is a border to check; anywhere else, a picture.
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    const [file] = event.dataTransfer.files;
    if (!file)
      return;
    if ($("check-area").contains(event.target))
      busy(() => checkBorder(file));
    else
      busy(() => loadPicture(file));
  });

  try {
    holdChoices();
    core.start();
    await framing.loaded(null);
    render();
    setUpSdCard({ core, chosen, busy, download, render });
  } catch (error) {
    showError(error);
    return;
  }
  root.dataset.busy = "false";
  root.dataset.ready = "true";
  performance.mark("tamarell-ready");
})();
