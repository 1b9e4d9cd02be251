// Framing the picture and the enlarged preview: drag the picture on the
// screen (or press the arrow keys) to move it, zoom with the buttons, the
// + and - keys, the wheel or a pinch, turn it by quarters and mirror it,
// undo the last step, and see the whole picture small with the part on the
// screen marked. The part is a crop of the picture in its upright pixels,
// mirrored and turned as `tamarell-cli --mirror --rotate` turn them,
// exactly as `tamarell-cli --crop X,Y,W,H` takes it, and #command shows the
// command line that makes the same file. While the picture moves, the screen is
// drawn from the core's small overview of the picture; once it stops, the
// core renders it as Create will make it.
"use strict";

// `core` is openTamarellCore()'s; `settings()` gives the page's current
// choices without the crop and turn ({targets, theme, fit, dither, frames,
// background}: targets the words of every target the download makes);
// `settingsFor(word)` gives the settings that make that target's file;
// `rerender()` renders them again (with the crop and turn) and shows the
// result; `setFit(word)` chooses a fit on the page. The screen framed is
// the one of the target the page shows (useScreenOf).
function startFraming({ core, settings, settingsFor, rerender, setFit }) {
  const $ = (id) => document.getElementById(id);
  const root = document.documentElement;
  const { choices } = core;
  // The screen framed: its size and the game's part (a target's screen).
  let shownScreen = choices.targets[0].screen;
  let screenTarget = choices.targets[0].word;
  let SCREEN_W = shownScreen.width;
  let SCREEN_H = shownScreen.height;
  // A screen in the page's words: the cartridge's (the DS's) as "the DS",
  // another by the core's name for it ("the 3DS top screen").
  const screenWords = (shown) => (shown.name === choices.targets[0].screen.name ? "the DS" : shown.name);
  // Zooming stops where the part is this many pixels across.
  const SMALLEST_PART = 16;
  // Each press of a zoom button or key zooms by this much: from the whole
  // picture to its smallest part in a few presses.
  const ZOOM_STEP = 2;
  // The arrow keys move the picture this many page pixels a press (with
  // Shift, four times as far), as a drag of the same length does.
  const KEY_STEP = 16;
  // Undo goes back this many steps at most.
  const UNDO_STEPS = 50;
  // A wheel or slider that has been still this long has stopped.
  const SETTLE_MS = 150;
  // The fit a framed part is shown with (the core's choice: it fills the
  // screen).
  const FRAMING_FIT = choices.fits.find((row) => row.framing).word;
  const WHOLE_SIDE = 192;

  const screen = $("screen");
  const screenContext = screen.getContext("2d");
  const whole = $("whole");
  const wholeContext = whole.getContext("2d");

  let size = { width: 0, height: 0 };  // the picture's, as turned
  let uprightSize = { width: 0, height: 0 };
  let upright = null;  // an ImageBitmap of the core's overview, upright
  let overview = null;  // the same turned: a canvas, or the bitmap itself
  // Mirrored (left to right) first, then turned clockwise by quarters.
  let turn = { quarterTurns: 0, mirrored: false };
  // The part of the picture, as turned, each fit shows without a crop,
  // from the core.
  let parts = {};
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

  // The tamarell-cli command lines that make the page's download from the
  // same picture file, the core's words for each: the cartridge's, and one
  // for the loaders' files, laid out on a card (SD_CARD: the card's folder)
  // or, for one loader whose file needs no folder, the file alone.
  function commandLine(chosen) {
    const cartridgeWord = choices.targets[0].word;
    const targets = chosen.targets.length ? chosen.targets : [cartridgeWord];
    const loaders = targets.filter((word) => word !== cartridgeWord);
    const common = { ...chosen, crop: crop(), turn };
    const lines = [];
    // Each line's crop is the one its first target takes (settingsFor): a
    // run takes the crop for its first target's screen.
    if (targets.includes(cartridgeWord))
      lines.push(core.commandLine({ ...common, ...settingsFor(cartridgeWord), turn }, pictureName));
    if (loaders.length) {
      const card = targets.length > 1 || chosen.needsCard;
      lines.push(core.commandLine({
        ...common, ...settingsFor(loaders[0]), turn, loaders,
        sdRoot: card ? "SD_CARD" : "", theme: card ? chosen.theme : "",
      }, pictureName));
    }
    return lines.map((words) => ["tamarell-cli", ...words].map(shellWord).join(" ")).join("\n");
  }

  function showCommand() {
    $("command").textContent = commandLine(settings());
  }

  // ---- drawing --------------------------------------------------------------

  // The overview as the picture is turned, drawn once for each turn.
  function turnOverview() {
    if (!upright || (!turn.quarterTurns && !turn.mirrored)) {
      overview = upright;
      return;
    }
    const sideways = turn.quarterTurns % 2 === 1;
    const canvas = document.createElement("canvas");
    canvas.width = sideways ? upright.height : upright.width;
    canvas.height = sideways ? upright.width : upright.height;
    const context = canvas.getContext("2d");
    context.translate(canvas.width / 2, canvas.height / 2);
    context.rotate(turn.quarterTurns * Math.PI / 2);
    if (turn.mirrored)
      context.scale(-1, 1);
    context.drawImage(upright, -upright.width / 2, -upright.height / 2);
    overview = canvas;
  }

  function turnedSize() {
    const sideways = turn.quarterTurns % 2 === 1;
    size = sideways ? { width: uprightSize.height, height: uprightSize.width } : { ...uprightSize };
    parts = size.width ? core.visibleParts(size, screenTarget) : {};
  }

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
    drawWhole();
    // #command follows once the picture stops, when the core renders it
    // (shown()): a drag's steps only draw.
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

  // "2.5×": one decimal below 10, whole above.
  function zoomWords(value) {
    const rounded = value < 10 ? Math.round(value * 10) / 10 : Math.round(value);
    return `${rounded}×`;
  }

  function showZoom() {
    const shown = framed ? zoom : 1;
    $("zoom-value").textContent = zoomWords(shown);
    $("zoom-in").disabled = !size.width || shown >= maxZoom() - 1e-9;
    $("zoom-out").disabled = !size.width || shown <= 1 + 1e-9;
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
    if (!pointers.size)
      remember();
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
    // One turn of the wheel, however many events it sends, is one step.
    if (!settleTimer)
      remember();
    const box = screen.getBoundingClientRect();
    zoomTo(zoom * Math.exp(-event.deltaY * 0.002), (event.clientX - box.left) / box.width,
      (event.clientY - box.top) / box.height);
    settleSoon();
  }, { passive: false });
  // The arrow keys move the picture as a drag the same way does.
  const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  screen.addEventListener("keydown", (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "z") {
      event.preventDefault();
      undo();
      return;
    }
    if (!size.width)
      return;
    const arrow = arrows[event.key];
    if (arrow) {
      event.preventDefault();
      if (!event.repeat)
        remember();
      const step = KEY_STEP * (event.shiftKey ? 4 : 1);
      moveBy(arrow[0] * step, arrow[1] * step);
      settleSoon();
    } else if (event.key === "+" || event.key === "=") {
      event.preventDefault();
      zoomStep(ZOOM_STEP);
    } else if (event.key === "-" || event.key === "_") {
      event.preventDefault();
      zoomStep(1 / ZOOM_STEP);
    }
  });
  // One press of a zoom button or key: one step, then the render.
  function zoomStep(by) {
    if (!size.width)
      return;
    remember();
    zoomTo(zoom * by);
    settle();
  }
  $("zoom-in").addEventListener("click", () => zoomStep(ZOOM_STEP));
  $("zoom-out").addEventListener("click", () => zoomStep(1 / ZOOM_STEP));
  $("reset-framing").addEventListener("click", () => {
    remember();
    turn = { quarterTurns: 0, mirrored: false };
    turnOverview();
    turnedSize();
    reset();
    rerender();
  });

  // A quarter turn clockwise of what the screen shows, or a mirror of it
  // left to right: the framing starts afresh on the turned picture.
  function turnBy(quarters, mirror) {
    if (!size.width)
      return;
    remember();
    if (mirror)
      turn = { quarterTurns: (4 - turn.quarterTurns) % 4, mirrored: !turn.mirrored };
    turn = { ...turn, quarterTurns: (turn.quarterTurns + quarters) % 4 };
    turnOverview();
    turnedSize();
    reset();
    rerender();
  }
  $("rotate").addEventListener("click", () => turnBy(1, false));
  $("mirror").addEventListener("click", () => turnBy(0, true));

  // ---- undo -------------------------------------------------------------------

  const history = [];
  const state = () => ({ framed, zoom, centre: { ...centre }, turn: { ...turn } });
  // Keeps the framing as it is before a step changes it.
  function remember() {
    history.push(state());
    if (history.length > UNDO_STEPS)
      history.shift();
    showUndo();
  }
  function showUndo() {
    $("undo").disabled = history.length === 0;
  }
  function undo() {
    const last = history.pop();
    showUndo();
    if (!last)
      return;
    const turned = last.turn.quarterTurns !== turn.quarterTurns || last.turn.mirrored !== turn.mirrored;
    ({ framed, zoom, centre, turn } = last);
    if (turned) {
      turnOverview();
      turnedSize();
    }
    clearTimeout(settleTimer);
    root.dataset.framing = "still";
    showZoom();
    rerender();
  }
  $("undo").addEventListener("click", undo);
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

  // The screen's width in page pixels; its height follows from its shape.
  function scaleScreen() {
    $("screen-box").style.width = `${SCREEN_W * Number($("screen-scale").value)}px`;
  }

  // The screen's size, shape and the game's part on it; its name in the
  // heading and the labels.
  function showScreen() {
    screen.width = SCREEN_W;
    screen.height = SCREEN_H;
    $("screen-box").style.aspectRatio = `${SCREEN_W} / ${SCREEN_H}`;
    const percent = (part, whole) => `${(100 * part / whole).toFixed(4)}%`;
    const area = $("game-area").style;
    area.left = percent(shownScreen.gameLeft, SCREEN_W);
    area.top = percent(shownScreen.gameTop, SCREEN_H);
    area.width = percent(shownScreen.gameWidth, SCREEN_W);
    area.height = percent(shownScreen.gameHeight, SCREEN_H);
    const shows = screenWords(shownScreen);
    $("framing-heading").textContent = `What ${shows} shows`;
    screen.setAttribute("aria-label",
      `What ${shows} shows: drag the picture or use the arrow keys to move it, + and - to zoom`);
    scaleScreen();
  }
  $("screen-scale").addEventListener("change", scaleScreen);
  showScreen();
  $("show-game").addEventListener("change", () => {
    $("game-area").hidden = !$("show-game").checked;
  });
  $("before-after").addEventListener("click", () => {
    before = !before;
    $("before-after").setAttribute("aria-pressed", String(before));
    drawRendered();
  });

  function reset() {
    framed = false;
    zoom = 1;
    centre = { x: size.width / 2, y: size.height / 2 };
    clearTimeout(settleTimer);
    root.dataset.framing = "still";
    showZoom();
  }

  root.dataset.framing = "still";

  return {
    // The crop for the core, or null for the whole picture.
    crop,

    // A picture was loaded from the file `name` (null: the sample frame).
    // The framing starts afresh; returns the fit the picture starts with:
    // `fit` when the user chose it, else cover for a picture larger than
    // the screen and the first fit for one that fits on it.
    async loaded(name) {
      pictureName = name;
      uprightSize = core.pictureSize();
      const data = core.overview();
      upright?.close();
      upright = data ? await createImageBitmap(data) : null;
      turn = { quarterTurns: 0, mirrored: false };
      turnOverview();
      turnedSize();
      history.length = 0;
      showUndo();
      reset();
    },

    // The turn for the core: {quarterTurns, mirrored}.
    turn: () => ({ ...turn }),

    // A first look at a picture still loading: `shown`, what the DS would
    // show of it.
    sketched(shown) {
      screenContext.putImageData(shown, 0, 0);
    },

    // The core has rendered: show it, the whole picture and the command.
    shown() {
      showZoom();
      drawRendered();
      drawWhole();
      showCommand();
    },

    // Frames for the screen of the target `word` (a target's word) from now
    // on: where its screen differs, the framing keeps its centre and zoom,
    // the part taking the new screen's shape.
    useScreenOf(word) {
      const next = choices.targets.find((row) => row.word === word)?.screen;
      screenTarget = word;
      if (!next || (next.width === SCREEN_W && next.height === SCREEN_H && next.gameLeft === shownScreen.gameLeft &&
          next.gameTop === shownScreen.gameTop))
        return;
      shownScreen = next;
      SCREEN_W = next.width;
      SCREEN_H = next.height;
      showScreen();
      turnedSize();
      if (framed) {
        zoom = clamp(zoom, 1, maxZoom());
        keepInside();
      } else {
        centre = { x: size.width / 2, y: size.height / 2 };
      }
      showZoom();
    },

    // The words for the screen framed ("the DS", "the 3DS top screen").
    screenWords: () => screenWords(shownScreen),

    // Another fit was chosen on the page: the framing is for its own fit,
    // and starts afresh for the others.
    fitChanged(fit) {
      if (fit !== FRAMING_FIT)
        reset();
    },
  };
}
