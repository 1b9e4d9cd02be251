// The page around the core (its calls in core.js): the question of what
// the user plays on, the picture, the one download with where each file
// goes, the choices under More, the border check, the original window in
// the footer and the error box. What the user chose is remembered on this
// computer (localStorage). Every picture stays in this browser; nothing
// here makes a request.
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
  offer("fit", choices.fits);
  offer("dither", choices.dithers);
  offer("frames", choices.frames);
  // No file filter: the core tells a picture by its first bytes, so a file
  // without an extension (or with a wrong one) is read all the same.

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

  // Work that may take a while: the busy cursor at once, and "Working…"
  // on the screen once it has taken longer than WORKING_MS (at once with
  // `longWork`, for work that holds the page once it starts).
  const WORKING_MS = 200;
  async function busy(work, longWork = false) {
    root.dataset.busy = "true";
    const working = setTimeout(() => { $("working").hidden = false; }, longWork ? 0 : WORKING_MS);
    // Let the busy cursor (and "Working…") show before the work holds the page.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    try {
      await work();
    } catch (error) {
      showError(error);
    } finally {
      clearTimeout(working);
      $("working").hidden = true;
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
      // A picture too large is refused from its header, before it is decoded.
      if (sketch)
        core.checkPictureHeader(file.name);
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
  const targetRow = (word) => choices.targets.find((row) => row.word === word);
  // The core's first target is the flash cartridge's image, the window's.
  const cartridge = choices.targets[0];
  // Where each loader's file goes on the card ({word, loader, path,
  // needsTheme}), for the theme typed.
  const theme = () => $("sd-theme").value.trim();
  const places = () => new Map(core.cardFiles(theme()).map((row) => [row.word, row]));
  const loaderNames = new Map(core.cardFiles("").map((row) => [row.word, row]));

  // ---- what this computer remembers --------------------------------------------

  const STORE_KEY = "tamarell-choices";
  function recalled() {
    try {
      const kept = JSON.parse(localStorage.getItem(STORE_KEY) ?? "{}");
      return kept && typeof kept === "object" ? kept : {};
    } catch {
      return {};
    }
  }
  const kept = recalled();
  function keep() {
    try {
      localStorage.setItem(STORE_KEY, JSON.stringify({
        targets: ticked(),
        theme: theme(),
        fit: fitChosen ? $("fit").value : null,
        dither: ditherChosen ? $("dither").value : null,
        frames: $("frames").value,
        background: backgroundPicked ? $("background").value : null,
        scale: $("screen-scale").value,
        showGame: $("show-game").checked,
      }));
    } catch {
      // A browser that keeps nothing (private windows, storage turned off)
      // asks again next time.
    }
  }
  // A kept word is used only where the core still offers it.
  const offered = (rows, word) => rows.some((row) => row.word === word);

  // ---- the question: what the user plays GBA games on ---------------------------

  // Each answer is a target of the core's list, in its own words: the setup
  // it is for, its first part bold.
  const boxes = new Map();
  for (const target of choices.targets) {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.value = target.word;
    box.id = `answer-${target.word}`;
    box.checked = Array.isArray(kept.targets) && kept.targets.includes(target.word);
    // The loader's name bold where the words name it, else their first part.
    const setup = target.setup.charAt(0).toUpperCase() + target.setup.slice(1);
    const program = loaderNames.get(target.word)?.loader;
    let from = program ? setup.indexOf(program) : -1;
    let to = from + (program?.length ?? 0);
    if (from < 0) {
      from = 0;
      to = setup.indexOf(", ") > 0 ? setup.indexOf(", ") : setup.length;
    }
    const text = document.createElement("span");
    const strong = document.createElement("strong");
    strong.textContent = setup.slice(from, to);
    text.append(setup.slice(0, from), strong, setup.slice(to));
    const label = document.createElement("label");
    label.className = "answer";
    label.append(box, text);
    $("answers").append(label);
    boxes.set(target.word, box);
  }
  const ticked = () => [...boxes].filter(([, box]) => box.checked).map(([word]) => word);
  // What the screen shows: the file of the first answer ticked.
  const shownTarget = () => ticked()[0] ?? cartridge.word;
  $("sd-theme").value = typeof kept.theme === "string" ? kept.theme : "";

  // ---- the choices under More ----------------------------------------------------

  // Whether the user chose a fit or a dither: a new picture then keeps it.
  let fitChosen = offered(choices.fits, kept.fit);
  let ditherChosen = offered(choices.dithers, kept.dither);
  if (fitChosen)
    $("fit").value = kept.fit;
  if (ditherChosen)
    $("dither").value = kept.dither;
  if (offered(choices.frames, kept.frames))
    $("frames").value = kept.frames;
  if (kept.scale === "2" || kept.scale === "3")
    $("screen-scale").value = kept.scale;
  if (kept.showGame === false) {
    $("show-game").checked = false;
    $("game-area").hidden = true;
  }

  // What a select's choice does, under it.
  function describe(id, rows) {
    $(`${id}-about`).textContent = rowOf(rows, id).about;
  }

  // The background is the fit's own until one is picked.
  let backgroundPicked = typeof kept.background === "string" && /^#[0-9a-f]{6}$/i.test(kept.background);
  if (backgroundPicked)
    $("background").value = kept.background;
  function showFitBackground() {
    if (!backgroundPicked)
      $("background").value = rowOf(choices.fits, "fit").background;
  }

  // The screen of the target `word`.
  const screenOf = (word) => targetRow(word).screen;
  const sameShape = (a, b) => a.width * b.height === b.width * a.height;

  // The settings that make `word`'s file from the page's choices: two
  // frames are the cartridge's alone and keep its dither at the first. The
  // framing is for the screen shown; a screen of another shape takes its
  // crop as a command for both takes it (its centre and height).
  function settingsFor(word) {
    const frames = rowOf(choices.frames, "frames");
    const isCartridge = word === cartridge.word;
    const twoFrames = isCartridge && frames.fixesTargetAndDither;
    let crop = framing.crop();
    if (crop && !sameShape(screenOf(word), screenOf(shownTarget())))
      crop = core.cropForScreen(crop, shownTarget(), word, framing.turn());
    return {
      target: word,
      fit: $("fit").value,
      dither: twoFrames ? choices.dithers[0].word : $("dither").value,
      frames: isCartridge ? frames.word : choices.frames[0].word,
      background: backgroundPicked ? $("background").value : "",
      crop,
      turn: framing.turn(),
    };
  }
  const chosen = () => settingsFor(shownTarget());

  // Whether the download is one loader's file that needs folders on the card.
  function needsCard(targets) {
    const place = targets.length === 1 ? places().get(targets[0]) : null;
    return Boolean(place && (!place.path || place.path.includes("/")));
  }

  const framing = startFraming({
    core,
    settingsFor: (word) => settingsFor(word),
    settings: () => {
      const targets = ticked();
      // The dither chosen, which the cartridge's two frames leave out.
      return { ...chosen(), dither: $("dither").value, targets, theme: theme(), needsCard: needsCard(targets) };
    },
    rerender: () => busy(render),
    setFit: (word) => {
      $("fit").value = word;
      showFitBackground();
    },
  });

  // ---- where the files go: beside the download --------------------------------------

  // For each answer ticked, where its file goes and, for a loader that keeps
  // one border a game, how to name one; for a ZIP, to unpack it at the
  // card's root first. `made` is the download just made, if any.
  function showSteps(made = null) {
    const targets = ticked();
    const steps = $("steps");
    if (!targets.length) {
      steps.replaceChildren(Object.assign(document.createElement("p"), {
        textContent: "Tick what you play GBA games on (1) to see where its file goes.",
      }));
      return;
    }
    const card = places();
    const zip = targets.length > 1 || needsCard(targets);
    const nodes = [];
    if (zip) {
      const name = made?.name ?? "tamarell-sd-card.zip";
      nodes.push(Object.assign(document.createElement("p"), {
        textContent: `Unpack ${name} at the top of the SD card (its root folder): each file lands where it belongs.`,
      }));
    }
    const list = document.createElement("ul");
    for (const word of targets) {
      const target = targetRow(word);
      const place = card.get(word);
      const item = document.createElement("li");
      const name = document.createElement("strong");
      name.textContent = place ? loaderNames.get(word).loader : target.label;
      let where = `${target.putIt}.`;
      if (zip && place && !place.path) {
        where = "type the name of your menu theme above.";
      } else if (zip && place) {
        const folder = place.path.slice(0, place.path.lastIndexOf("/") + 1);
        where = `${target.file} goes in ${folder ? `/${folder}` : "the top folder (/)"} of the SD card.`;
      }
      item.append(name, `: ${where}`);
      if (target.perGame)
        item.append(` ${target.perGame}.`);
      if (target.settingToCheck)
        item.append(` Check: ${target.settingToCheck}.`);
      list.append(item);
    }
    nodes.push(list);
    steps.replaceChildren(...nodes);
  }

  // The theme's field, for a loader ticked that keeps its border in a menu
  // theme's folder.
  function showTheme() {
    const needing = ticked().map((word) => loaderNames.get(word)).filter((row) => row?.needsTheme);
    $("theme-label").hidden = !needing.length;
    if (needing.length) {
      $("theme-caption").textContent = `${needing.map((row) => row.loader).join(", ")}: the name of your menu theme ` +
        "(its folder in /_nds/akmenunext/ui/)";
    }
  }

  // ---- rendering -------------------------------------------------------------------------

  // The window's preview, at the size of the screen it was rendered for.
  function drawPreview(image) {
    const canvas = $("preview");
    if (canvas.width !== image.width || canvas.height !== image.height) {
      canvas.width = image.width;
      canvas.height = image.height;
    }
    canvas.getContext("2d").putImageData(image, 0, 0);
  }

  function showPreview() {
    drawPreview(core.preview());
    framing.shown();
  }

  // With targets of two shapes ticked, the line that says how the other
  // shape takes the framing.
  function showShapes() {
    const shown = screenOf(shownTarget());
    const other = ticked().map(screenOf).find((screen) => !sameShape(screen, shown));
    $("shape-note").hidden = !other;
    if (other)
      $("shape-note").textContent = `The border for ${other.name} keeps this framing's centre and height.`;
  }

  // Renders the picture for the current choices and shows the preview.
  function render() {
    framing.useScreenOf(shownTarget());
    showShapes();
    const settings = chosen();
    const start = performance.now();
    try {
      core.render(settings);
    } finally {
      performance.measure("tamarell-render", { start, end: performance.now() });
    }
    showPreview();
  }

  function describeAll() {
    describe("dither", choices.dithers);
    describe("frames", choices.frames);
    showFitBackground();
  }

  let pictureLoaded = false;
  async function loadPicture(file) {
    const start = performance.now();
    // A new picture starts unframed, with the fit and the dither the core
    // gives a picture of its size as it loads it (a photo covers the screen,
    // with the dither for photos), unless the user chose them, so that it
    // is rendered once.
    framing.useScreenOf(shownTarget());
    const settings = { ...chosen(), crop: null, turn: null };
    const given = { fit: fitChosen, dither: ditherChosen };
    let sketched = false;
    const sketch = (name) => {
      const { preview, shown } = core.sketch(name, settings, given);
      drawPreview(preview);
      framing.sketched(shown);
      sketched = true;
      performance.measure("tamarell-first-preview", { start, end: performance.now() });
    };
    await giveFile(file, core.checkPictureSize,
      (name) => timed("tamarell-core-load", () => core.load(name, settings, given)), sketch);
    $("fit").value = core.fit();
    if (!rowOf(choices.frames, "frames").fixesTargetAndDither || shownTarget() !== cartridge.word)
      $("dither").value = core.dither();
    await framing.loaded(file.name);
    describeAll();
    showPreview();
    if (!sketched)
      performance.measure("tamarell-first-preview", { start, end: performance.now() });
    pictureLoaded = true;
    $("create").classList.add("pending");
    const what = `${file.name} (${sizeInWords(file.size)})`;
    $("picture-name").textContent = `Now: ${what}`;
    const on = framing.screenWords();
    announce(`Loaded ${what}. It shows on ${on === "the DS" ? "the DS's screen" : on}: drag it there to move it.`);
    // On a narrow screen the console's screen is below the picture's control:
    // brought into view, so that the picture is seen where it went.
    if ($("screen-box").getBoundingClientRect().top > innerHeight * 0.6)
      $("picture-name").scrollIntoView({ block: "start" });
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

  // ---- the one download ---------------------------------------------------------------

  let sd = null;
  function downloadAll() {
    const targets = ticked();
    if (!targets.length) {
      announce("First tick what you play GBA games on (1, at the top): the file depends on it.");
      boxes.values().next().value.focus();
      return;
    }
    const themeNeeded = targets.map((word) => places().get(word)).find((place) => place && !place.path);
    if (themeNeeded) {
      announce(`Type the name of your ${themeNeeded.loader} menu theme first (under 1): its border goes in that ` +
        "theme's folder.");
      $("sd-theme").focus();
      return;
    }
    const start = performance.now();
    let made;
    try {
      made = sd.makeDownload(targets, theme(), settingsFor);
    } finally {
      performance.measure("tamarell-create", { start, end: performance.now() });
    }
    download(made.bytes, made.name);
    showSteps(made);
    announce(`Downloaded "${made.name}" (${sizeInWords(made.bytes.length)}).`);
    // Where it goes stays in view beside the button.
    $("steps").scrollIntoView({ block: "nearest" });
  }

  // The original window's Create: the flash cartridge's file, as the window
  // makes it.
  function createInWindow() {
    $("create").classList.remove("pending");
    const start = performance.now();
    let file;
    try {
      core.render(settingsFor(cartridge.word));
      file = core.create(cartridge.word);
    } finally {
      performance.measure("tamarell-create", { start, end: performance.now() });
      if (shownTarget() !== cartridge.word)
        render();
    }
    download(file.bytes, file.name);
    announce(`Downloaded "${file.name}" (${sizeInWords(file.bytes.length)}). ${cartridge.putIt}.`);
  }

  async function checkBorder(file) {
    const checked = await giveFile(file, core.checkBorderSize, core.check);
    $("check-report").textContent = checked.report + (checked.cartridgeImage ? `${CARTRIDGE_CHECK_ADVICE}\n` : "");
    $("check-report").classList.toggle("sentences", checked.cartridgeImage);
    // Its rows are kept whole and scroll sideways on a narrow screen, so
    // the keyboard must reach it to scroll it.
    $("check-report").tabIndex = 0;
    $("check-report").hidden = false;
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
        return;
      }
    }
  }
  fitWindowFont();
  cartridge.steps.forEach((step, i) => { $(`step${i + 1}`).textContent = step; });

  // The window's photograph, from the bytes built into the page.
  $("lcd-games").src = URL.createObjectURL(new Blob([core.lcdGames()], { type: "image/jpeg" }));

  // ---- the controls -------------------------------------------------------------------------

  const choosePicture = () => $("picture-input").click();
  $("choose").addEventListener("click", choosePicture);
  $("select").addEventListener("click", choosePicture);
  $("picture-input").addEventListener("change", (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file)
      busy(() => loadPicture(file), true);
  });
  $("download").addEventListener("click", () => busy(downloadAll));
  $("create").addEventListener("click", () => busy(createInWindow));
  for (const box of boxes.values()) {
    box.addEventListener("change", () => {
      showTheme();
      showSteps();
      keep();
      busy(render);
    });
  }
  $("sd-theme").addEventListener("input", () => {
    showSteps();
    keep();
    framing.shown();
  });
  $("fit").addEventListener("change", () => {
    fitChosen = true;
    framing.fitChanged($("fit").value);
  });
  $("dither").addEventListener("change", () => { ditherChosen = true; });
  for (const id of ["fit", "dither", "frames"]) {
    $(id).addEventListener("change", () => {
      describeAll();
      keep();
      busy(render);
    });
  }
  $("background").addEventListener("change", () => {
    backgroundPicked = true;
    keep();
    busy(render);
  });
  $("background-reset").addEventListener("click", () => {
    backgroundPicked = false;
    showFitBackground();
    keep();
    busy(render);
  });
  $("screen-scale").addEventListener("change", keep);
  $("show-game").addEventListener("change", keep);
  $("check-input").addEventListener("change", (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file)
      busy(() => checkBorder(file));
  });

  // A drag of files over the page says where it goes; a file dropped on the
  // check is a border to check, anywhere else a picture.
  let dragDepth = 0;
  const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes("Files");
  document.addEventListener("dragenter", (event) => {
    if (!carriesFiles(event))
      return;
    ++dragDepth;
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    if (carriesFiles(event))
      document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (!dragDepth)
      document.body.classList.remove("dropping");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove("dropping");
    const [file] = event.dataTransfer.files;
    if (!file)
      return;
    if ($("check-area").contains(event.target))
      busy(() => checkBorder(file));
    else
      busy(() => loadPicture(file), true);
  });
  // A picture pasted anywhere but in a text field: a copied photo, or a
  // screenshot.
  document.addEventListener("paste", (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type === "text")
      return;
    const items = [...(event.clipboardData?.items ?? [])].filter((item) => item.kind === "file");
    const file = event.clipboardData?.files?.[0] ?? items.map((item) => item.getAsFile()).find(Boolean);
    if (!file)
      return;
    event.preventDefault();
    // A pasted picture has no name of its own.
    const named = file.name ? file : new File([file], `pasted.${(file.type.split("/")[1] || "png")}`, { type: file.type });
    busy(() => loadPicture(named), true);
  });

  try {
    describeAll();
    showTheme();
    showSteps();
    core.start();
    await framing.loaded(null);
    if (!fitChosen)
      $("fit").value = choices.fits[0].word;
    showFitBackground();
    render();
    sd = setUpSdCard({ core, busy, render });
  } catch (error) {
    showError(error);
    return;
  }
  root.dataset.busy = "false";
  root.dataset.ready = "true";
  performance.mark("tamarell-ready");
})();
