// The page around the core (tamarell.js): the window's two buttons, the
// choices, the preview, the border check and the error box. Every picture
// stays in this browser; nothing here makes a request.
"use strict";

(async () => {
  const $ = (id) => document.getElementById(id);
  const root = document.documentElement;
  const BROWSER_DECODED = new Set(["jpg", "jpeg", "png"]);
  const RGBA_BYTES = 4;

  const core = await createTamarell();

  function extensionOf(name) {
    const dot = name.lastIndexOf(".");
    return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
  }

  function showError() {
    $("error-text").textContent = core.UTF8ToString(core._tamarell_message());
    $("error-box").showModal();
    $("error-ok").focus();
  }

  // Copies `bytes` into the core's memory for as long as `call(pointer,
  // size)` runs, and gives back what it returns.
  function withBytes(bytes, call) {
    const pointer = core._malloc(Math.max(bytes.length, 1));
    if (!pointer)
      throw new Error("Out of memory");
    try {
      core.HEAPU8.set(bytes, pointer);
      return call(pointer, bytes.length);
    } finally {
      core._free(pointer);
    }
  }

  // The browser decodes JPEG and PNG files; the core is handed the pixels
  // before it reads the file, or the fact that they did not decode.
  async function handOverIfBrowserDecoded(file, bytes) {
    if (!BROWSER_DECODED.has(extensionOf(file.name)))
      return;
    let width = 0, height = 0, rgba = null;
    try {
      const bitmap = await createImageBitmap(new Blob([bytes]), {
        colorSpaceConversion: "none", premultiplyAlpha: "none", imageOrientation: "none",
      });
      width = bitmap.width;
      height = bitmap.height;
      if (width * height <= core._tamarell_max_picture_pixels()) {
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext("2d", { willReadFrequently: true });
        context.drawImage(bitmap, 0, 0);
        rgba = context.getImageData(0, 0, width, height).data;
      }
      bitmap.close();
    } catch {
      width = height = 0;
    }
    withBytes(bytes, (filePointer, size) => {
      const pixels = rgba ? rgba : new Uint8Array(0);
      withBytes(pixels, (pixelPointer) => {
        core._tamarell_hand_over(filePointer, size, width, height, rgba ? pixelPointer : 0);
      });
    });
  }

  async function busy(work) {
    root.dataset.busy = "true";
    // Let the busy cursor show before the work holds the page.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    try {
      await work();
    } catch (error) {
      $("error-text").textContent = String(error && error.message ? error.message : error);
      $("error-box").showModal();
    } finally {
      root.dataset.busy = "false";
    }
  }

  // Gives a file to the core: `sizeCheck` (the core's check of its size for
  // this use) first, then `call(name, pointer, size)`, which returns the
  // core's 0 or 1, a JPEG or PNG file's pixels handed over before. False,
  // with the error shown, when either refuses it.
  async function giveFile(file, sizeCheck, call) {
    if (core.ccall(sizeCheck, "number", ["string", "number"], [file.name, file.size]) !== 0) {
      showError();
      return false;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    await handOverIfBrowserDecoded(file, bytes);
    const failed = withBytes(bytes, (pointer, size) => call(file.name, pointer, size));
    if (failed)
      showError();
    return !failed;
  }

  function choices() {
    const twoFrames = $("frames").value === "2";
    // Two frames are dithered together and go only into the cartridge.
    $("dither").disabled = twoFrames;
    $("target").disabled = twoFrames;
    return {
      target: twoFrames ? "cartridge" : $("target").value,
      fit: $("fit").value,
      dither: twoFrames ? "none" : $("dither").value,
      frames: twoFrames ? "2" : "1",
    };
  }

  function showPreview() {
    const size = 256 * 192 * RGBA_BYTES;
    const pointer = core._tamarell_preview();
    const pixels = new Uint8ClampedArray(core.HEAPU8.buffer.slice(pointer, pointer + size));
    $("preview").getContext("2d").putImageData(new ImageData(pixels, 256, 192), 0, 0);
  }

  // Renders the picture for the current choices and shows the preview;
  // false, with the error shown, on failure.
  function render() {
    const { fit, dither, frames } = choices();
    const start = performance.now();
    const failed = core.ccall("tamarell_render", "number", ["string", "string", "string"], [fit, dither, frames]);
    performance.measure("tamarell-render", { start, end: performance.now() });
    if (failed) {
      showError();
      return false;
    }
    showPreview();
    return true;
  }

  async function loadPicture(file) {
    const { fit, dither, frames } = choices();
    const loaded = await giveFile(file, "tamarell_check_picture_size", (name, pointer, size) =>
      core.ccall("tamarell_load", "number", ["string", "number", "number", "string", "string", "string"],
        [name, pointer, size, fit, dither, frames]));
    if (loaded) {
      showPreview();
      $("create").classList.add("pending");
    }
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
    const failed = core.ccall("tamarell_create", "number", ["string"], [choices().target]);
    performance.measure("tamarell-create", { start, end: performance.now() });
    if (failed) {
      showError();
      return;
    }
    const pointer = core._tamarell_result();
    const bytes = core.HEAPU8.slice(pointer, pointer + core._tamarell_result_size());
    download(bytes, core.UTF8ToString(core._tamarell_result_name()));
  }

  async function checkBorder(file) {
    const check = (name, pointer, size) =>
      core.ccall("tamarell_check", "number", ["string", "number", "number"], [name, pointer, size]);
    if (await giveFile(file, "tamarell_check_border_size", check))
      $("check-report").textContent = core.UTF8ToString(core._tamarell_report());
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
  const photo = core._tamarell_lcd_games();
  $("lcd-games").src = URL.createObjectURL(
    new Blob([core.HEAPU8.slice(photo, photo + core._tamarell_lcd_games_size())], { type: "image/jpeg" }));

  $("select").addEventListener("click", () => $("picture-input").click());
  $("picture-input").addEventListener("change", (event) => {
    const [file] = event.target.files;
    event.target.value = "";
    if (file)
      busy(() => loadPicture(file));
  });
  $("create").addEventListener("click", () => busy(create));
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

  if (core._tamarell_start() !== 0 || !render()) {
    showError();
    return;
  }
  root.dataset.busy = "false";
  root.dataset.ready = "true";
  performance.mark("tamarell-ready");
})();
