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
  const browserDecoded = new Set(
    choices.pictureKinds.filter((kind) => kind.browserDecodes).map((kind) => kind.extension));

  function extensionOf(name) {
    const dot = name.lastIndexOf(".");
    return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
  }

  function showError(error) {
    $("error-text").textContent = String(error && error.message ? error.message : error);
    $("error-box").showModal();
    $("error-ok").focus();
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
  $("picture-input").accept = choices.pictureKinds.map((kind) => `.${kind.extension}`).join(",");
  $("preview").width = choices.screen.width;
  $("preview").height = choices.screen.height;

  // The browser decodes JPEG and PNG files; the core is handed the pixels
  // before it reads the file, or the fact that they did not decode.
  async function handOverIfBrowserDecoded(file, bytes) {
    if (!browserDecoded.has(extensionOf(file.name)))
      return;
    let decoded = null;
    try {
      const bitmap = await createImageBitmap(new Blob([bytes]), {
        colorSpaceConversion: "none", premultiplyAlpha: "none", imageOrientation: "none",
      });
      const { width, height } = bitmap;
      decoded = { width, height, rgba: null };
      if (width * height <= core.maxPicturePixels()) {
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext("2d", { willReadFrequently: true });
        context.drawImage(bitmap, 0, 0);
        decoded.rgba = context.getImageData(0, 0, width, height).data;
      }
      bitmap.close();
    } catch {
      decoded = null;
    }
    core.handOver(bytes, decoded);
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

  // Reads a file for the core: `checkSize(name, size)` (the core's check of
  // its size for this use) first, then the bytes, a JPEG or PNG file's
  // pixels handed over before `use(name, bytes)` runs.
  async function giveFile(file, checkSize, use) {
    checkSize(file.name, file.size);
    const bytes = new Uint8Array(await file.arrayBuffer());
    await handOverIfBrowserDecoded(file, bytes);
    return use(file.name, bytes);
  }

  // The settings the selects choose. Some frame counts (two, dithered
  // together, for the cartridge only) keep Make and Dither at their first
  // choices, and those selects are then out of use.
  function chosen() {
    const frames = choices.frames.find((row) => row.word === $("frames").value);
    const fixed = frames.fixesTargetAndDither;
    $("dither").disabled = fixed;
    $("target").disabled = fixed;
    return {
      target: fixed ? choices.targets[0].word : $("target").value,
      fit: $("fit").value,
      dither: fixed ? choices.dithers[0].word : $("dither").value,
      frames: frames.word,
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
    // A new picture starts unframed.
    const settings = { ...chosen(), crop: null };
    await giveFile(file, core.checkPictureSize, (name, bytes) => core.load(name, bytes, settings));
    const fit = await framing.loaded(file.name, settings.fit, fitChosen);
    if (fit !== settings.fit) {
      $("fit").value = fit;
      core.render(chosen());
    }
    showPreview();
    $("create").classList.add("pending");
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
  }

  async function checkBorder(file) {
    $("check-report").textContent = await giveFile(file, core.checkBorderSize, core.check);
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
  for (const id of ["target", "fit", "dither", "frames"])
    $(id).addEventListener("change", () => busy(render));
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
    core.start();
    await framing.loaded(null, $("fit").value, true);
    render();
  } catch (error) {
    showError(error);
    return;
  }
  root.dataset.busy = "false";
  root.dataset.ready = "true";
  performance.mark("tamarell-ready");
})();
