// Framing the picture and the enlarged preview: drag the picture on the
// screen to move it, zoom with the wheel, a pinch or the slider, and see
// the whole picture small beside it with the part on the screen marked.
// The part is a crop of the picture in its upright pixels, exactly as
// `tamarell-cli --crop X,Y,W,H` takes it, and #command shows the command
// line that makes the same file. While the picture moves, the screen is
// drawn from the core's small overview of the picture; once it stops, the
// core renders it as Create will make it.
"use strict";

// `core` is openTamarellCore()'s; `settings()` gives the page's current
// choices without the crop; `rerender()` renders them again (with the crop)
// and shows the result; `setFit(word)` chooses a fit on the page.
function startFraming({ core, settings, rerender, setFit }) {
  const $ = (id) => document.getElementById(id);
  const root = document.documentElement;
  const { choices } = core;
  const { width: SCREEN_W, height: SCREEN_H } = choices.screen;
  // Zooming stops where the part is this many pixels across.
  const SMALLEST_PART = 16;
  // A wheel or slider that has been still this long has stopped.
  const SETTLE_MS = 150;
  // The fit a framed part is shown with (the core's choice: it fills the
  // screen).
  const FRAMING_FIT = choices.fits.find((row) => row.framing).word;
  const WHOLE_SIDE = 192;

  const screen = $("screen");
  screen.width = SCREEN_W;
  screen.height = SCREEN_H;
  const screenContext = screen.getContext("2d");
  const whole = $("whole");
  const wholeContext = whole.getContext("2d");

  let size = { width: 0, height: 0 };
  // The part of the picture each fit shows without a crop, from the core.
  let parts = {};
  let overview = null;  // an ImageBitmap of the core's overview
  let pictureName = null;  // null for the built-in sample frame
  let framed = false;
  let zoom = 1;
  let centre = { x: 0, y: 0 };
  let before = false;
  let settleTimer = 0;

  // The part that framing starts from, the whole picture framed: the
  // largest part of the screen's shape.
  function coverPart() {
    return parts[FRAMING_FIT];
  }

  function maxZoom() {
    const { width, height } = coverPart();
    return Math.max(1, Math.min(width / SMALLEST_PART, height / (SMALLEST_PART * SCREEN_H / SCREEN_W)));
  }

  const clamp = (value, low, high) => Math.min(Math.max(value, low), high);

  // The crop the framing chooses, in whole pixels inside the picture.
  function crop() {
    if (!framed || !size.width || !size.height)
      return null;
    const part = coverPart();
    const width = clamp(Math.round(part.width / zoom), 1, size.width);
    const height = clamp(Math.round(part.height / zoom), 1, size.height);
    return {
      x: clamp(Math.round(centre.x - width / 2), 0, size.width - width),
      y: clamp(Math.round(centre.y - height / 2), 0, size.height - height),
      width, height,
    };
  }

  // The part of the picture the screen shows for a fit without a crop.
  function visiblePart(fit) {
    return parts[fit];
  }

  // Keeps the centre where the part lies inside the picture.
  function keepInside() {
    const part = coverPart();
    const halfW = part.width / zoom / 2;
    const halfH = part.height / zoom / 2;
    centre.x = clamp(centre.x, halfW, size.width - halfW);
    centre.y = clamp(centre.y, halfH, size.height - halfH);
  }

  // ---- the command line ---------------------------------------------------

  // A word as a POSIX shell reads it back: plain when it holds nothing the
  // shell treats specially, else in single quotes.
  function shellWord(word) {
    return /^[A-Za-z0-9_.\/,:=@%+-]+$/.test(word) ? word : `'${word.replaceAll("'", "'\\''")}'`;
  }

  // The tamarell-cli command line that makes the page's file from the same
  // picture file: the core's words for it.
  function commandLine(chosen) {
    const words = core.commandLine({ ...chosen, crop: crop() }, pictureName);
    return ["tamarell-cli", ...words].map(shellWord).join(" ");
  }

  function showCommand() {
    $("command").textContent = commandLine(settings());
  }

  // ---- drawing --------------------------------------------------------------

  function drawWhole() {
    const { width, height } = size;
    if (!overview || !width || !height)
      return;
    const scale = Math.min(WHOLE_SIDE / width, WHOLE_SIDE / height);
    whole.width = Math.max(1, Math.round(width * scale));
    whole.height = Math.max(1, Math.round(height * scale));
    wholeContext.imageSmoothingEnabled = true;
    wholeContext.drawImage(overview, 0, 0, whole.width, whole.height);
    const part = crop() || visiblePart(settings().fit);
    wholeContext.fillStyle = "rgba(0, 0, 0, 0.45)";
    const x = part.x * scale, y = part.y * scale, w = part.width * scale, h = part.height * scale;
    // Darken what the screen does not show, and outline what it does.
    wholeContext.beginPath();
    wholeContext.rect(0, 0, whole.width, whole.height);
    wholeContext.rect(x, y, w, h);
    wholeContext.fill("evenodd");
    wholeContext.strokeStyle = "#ff0";
    wholeContext.lineWidth = 2;
    wholeContext.strokeRect(x + 1, y + 1, Math.max(w - 2, 1), Math.max(h - 2, 1));
  }

  // What the core rendered last: what the DS shows, or before its colours.
  function drawRendered() {
    screenContext.putImageData(before ? core.fitted() : core.shown(), 0, 0);
  }

  // A draft of the framed screen from the overview while the picture moves.
  function drawDraft() {
    const start = performance.now();
    const part = crop();
    if (overview && part) {
      const scale = overview.width / size.width;
      screenContext.imageSmoothingEnabled = true;
      screenContext.imageSmoothingQuality = "medium";
      screenContext.drawImage(overview, part.x * scale, part.y * scale, part.width * scale, part.height * scale,
        0, 0, SCREEN_W, SCREEN_H);
    }
    // #command follows once the picture stops, when the core renders it
    // (shown()): a drag's steps only draw.
    drawWhole();
    performance.measure("tamarell-frame-step", { start, end: performance.now() });
    // Until the next frame starts, by when the browser has drawn this one.
    requestAnimationFrame(() => performance.measure("tamarell-frame-shown", { start, end: performance.now() }));
  }

  // ---- moving ---------------------------------------------------------------

  function settle() {
    clearTimeout(settleTimer);
    settleTimer = 0;
    root.dataset.framing = "still";
    rerender();
  }

  function settleSoon() {
    clearTimeout(settleTimer);
    settleTimer = setTimeout(settle, SETTLE_MS);
  }

  // The framing starts from what the screen shows, and the fit becomes
  // cover: the part fills the screen.
  function beginFraming() {
    root.dataset.framing = "moving";
    if (framed)
      return;
    const part = visiblePart(settings().fit);
    const cover = coverPart();
    framed = true;
    zoom = clamp(Math.min(cover.width / part.width, cover.height / part.height), 1, maxZoom());
    centre = { x: part.x + part.width / 2, y: part.y + part.height / 2 };
    keepInside();
    if (settings().fit !== FRAMING_FIT)
      setFit(FRAMING_FIT);
  }

  function showZoom() {
    $("zoom").max = String(Math.log2(maxZoom()));
    $("zoom").value = String(Math.log2(zoom));
    $("zoom").disabled = !size.width || maxZoom() <= 1;
  }

  // Zooms to `to`, keeping the picture's point under (u, v) (0 to 1 across
  // and down the screen) where it is.
  function zoomTo(to, u = 0.5, v = 0.5) {
    beginFraming();
    const part = coverPart();
    const pointX = centre.x + (u - 0.5) * part.width / zoom;
    const pointY = centre.y + (v - 0.5) * part.height / zoom;
    zoom = clamp(to, 1, maxZoom());
    centre = { x: pointX - (u - 0.5) * part.width / zoom, y: pointY - (v - 0.5) * part.height / zoom };
    keepInside();
    showZoom();
    drawDraft();
  }

  // Moves the picture by (dx, dy) pixels of the shown screen.
  function moveBy(dx, dy) {
    beginFraming();
    const part = coverPart();
    const perPixel = part.width / zoom / screen.clientWidth;
    centre.x -= dx * perPixel;
    centre.y -= dy * perPixel;
    keepInside();
    drawDraft();
  }

  const pointers = new Map();
  let pinchDistance = 0;

  const distance = () => {
    const [a, b] = [...pointers.values()];
    return Math.hypot(a.x - b.x, a.y - b.y);
  };

  screen.addEventListener("pointerdown", (event) => {
    if (!size.width)
      return;
    screen.setPointerCapture(event.pointerId);
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (pointers.size === 2)
      pinchDistance = distance();
  });
  screen.addEventListener("pointermove", (event) => {
    const last = pointers.get(event.pointerId);
    if (!last)
      return;
    const now = { x: event.clientX, y: event.clientY };
    pointers.set(event.pointerId, now);
    if (pointers.size === 2) {
      const apart = distance();
      if (pinchDistance > 0)
        zoomTo(zoom * apart / pinchDistance);
      pinchDistance = apart;
    } else if (now.x !== last.x || now.y !== last.y) {
      moveBy(now.x - last.x, now.y - last.y);
    }
  });
  const release = (event) => {
    if (!pointers.delete(event.pointerId))
      return;
    pinchDistance = 0;
    if (!pointers.size && root.dataset.framing === "moving")
      settle();
  };
  screen.addEventListener("pointerup", release);
  screen.addEventListener("pointercancel", release);
  screen.addEventListener("wheel", (event) => {
    if (!size.width)
      return;
    event.preventDefault();
    const box = screen.getBoundingClientRect();
    zoomTo(zoom * Math.exp(-event.deltaY * 0.002), (event.clientX - box.left) / box.width,
      (event.clientY - box.top) / box.height);
    settleSoon();
  }, { passive: false });
  // The arrow keys move the picture too, a few screen pixels a press.
  const KEY_STEP = 8;
  const arrows = { ArrowLeft: [1, 0], ArrowRight: [-1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] };
  screen.addEventListener("keydown", (event) => {
    const arrow = arrows[event.key];
    if (!arrow || !size.width)
      return;
    event.preventDefault();
    moveBy(arrow[0] * KEY_STEP, arrow[1] * KEY_STEP);
    settleSoon();
  });
  $("zoom").addEventListener("input", () => {
    zoomTo(2 ** Number($("zoom").value));
    settleSoon();
  });
  $("reset-framing").addEventListener("click", () => {
    reset();
    rerender();
  });
  $("copy-command").addEventListener("click", async () => {
    try {
      await navigator.clipboard.writeText($("command").textContent);
      $("copy-command").textContent = "Copied";
      setTimeout(() => { $("copy-command").textContent = "Copy"; }, 2000);
    } catch {
      // Without clipboard access the line stays selected for the user to copy.
      getSelection().selectAllChildren($("command"));
    }
  });

  // ---- the enlarged screen ----------------------------------------------------

  // The screen's width in page pixels; its height follows (style.css).
  function scaleScreen() {
    $("screen-box").style.width = `${SCREEN_W * Number($("screen-scale").value)}px`;
  }
  $("screen-scale").addEventListener("change", scaleScreen);
  $("show-game").addEventListener("change", () => {
    $("game-area").hidden = !$("show-game").checked;
  });
  $("before-after").addEventListener("click", () => {
    before = !before;
    $("before-after").setAttribute("aria-pressed", String(before));
    drawRendered();
  });
  scaleScreen();

  function reset() {
    framed = false;
    zoom = 1;
    clearTimeout(settleTimer);
    root.dataset.framing = "still";
    showZoom();
  }

  root.dataset.framing = "still";

  return {
    // The crop for the core, or null for the whole picture.
    crop,

    // A picture was loaded from the file `name` (null: the sample frame).
    // The framing starts afresh.
    async loaded(name) {
      pictureName = name;
      size = core.pictureSize();
      parts = core.visibleParts();
      const data = core.overview();
      overview?.close();
      overview = data ? await createImageBitmap(data) : null;
      reset();
    },

    // A first look at a picture still loading: `shown`, what the DS would
    // show of it.
    sketched(shown) {
      screenContext.putImageData(shown, 0, 0);
    },

    // The core has rendered: show it, the whole picture and the command.
    shown() {
      drawRendered();
      drawWhole();
      showCommand();
    },

    // Another fit was chosen on the page: the framing is for its own fit,
    // and starts afresh for the others.
    fitChanged(fit) {
      if (fit !== FRAMING_FIT)
        reset();
    },
  };
}
