// The core's calls (tamarell.js, made from web/WebEdition.cpp) as plain
// JavaScript: bytes are copied into the core's memory and out of it, words
// travel as strings, and a call that fails throws a CoreError: a refusal
// with its rule and fields, which the page words (words.js), or another
// failure with the core's message, the text tamarell-cli prints. This is
// the one place that knows the calls' C signatures; the page (page.js)
// knows none of them.
"use strict";

// A refusal or failure of the core. `refusal` is the rule the core refused
// by, {rule, loader, target, name, path, folder, choices} (see
// refusalText() in words.js),
// or null; otherwise `message` is the text for the user.
class CoreError extends Error {
  constructor(message, refusal = null) {
    super(message);
    this.refusal = refusal;
  }
}

// Starts the core and gives its calls. The lists the page offers, from the
// core's tables, are in `choices`: targets, fits, dithers and frames (each
// {word, label, about}; a target also has {loader, needsTheme, setup, file,
// folder, putIt, perGame, settingToCheck, steps, screen}: its program (""
// for the cartridge), whether its border goes into a menu theme's folder,
// where its file goes, the setting a user checks for it to show, the five
// steps, and the screen it shows the border on, {name, width, height,
// gameLeft, gameTop, gameWidth, gameHeight}: its name in words ("the DS
// screen") and the game's part in its pixels;
// a fit its
// background, "#rrggbb"; frames say whether they keep Make and Dither at
// their first choices; a fit whether framing uses it, `framing`), the
// picture kinds ({extension, browserDecodes}), the DS's screen (screen, as a
// target's) and the words of the rules the core refuses by (refusalRules).
async function openTamarellCore() {
  // Opened from disk, the page may not fetch tamarell.wasm: the same bytes
  // come in a script beside it (see web/instantiate.js).
  if (location.protocol === "file:" && typeof tamarellWasm === "undefined") {
    await new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = "tamarell-wasm.js";
      script.onload = resolve;
      script.onerror = () => reject(new CoreError("tamarell-wasm.js could not be read: keep it beside index.html"));
      document.head.append(script);
    });
  }
  const module = await createTamarell();
  const RGBA_BYTES = 4;

  function message() {
    return module.UTF8ToString(module._tamarell_message());
  }

  // The core's 0 (it worked) or 1 (it failed, and says why).
  function succeed(result) {
    if (result !== 0)
      throw new CoreError(message(), JSON.parse(module.UTF8ToString(module._tamarell_refusal())));
  }

  // `name`'s arguments are [type, value] pairs ("string" or "number"); the
  // core returns 0 or 1.
  function callWords(name, ...args) {
    succeed(module.ccall(name, "number", args.map(([type]) => type), args.map(([, value]) => value)));
  }

  // Copies `bytes` into the core's memory for as long as `use(pointer,
  // size)` runs, and gives back what it returns.
  function withBytes(bytes, use) {
    const pointer = module._malloc(Math.max(bytes.length, 1));
    if (!pointer)
      throw new CoreError("Out of memory");
    try {
      module.HEAPU8.set(bytes, pointer);
      return use(pointer, bytes.length);
    } finally {
      module._free(pointer);
    }
  }

  // A copy of `size` bytes of the core's memory at `pointer`.
  function bytesAt(pointer, size) {
    return module.HEAPU8.slice(pointer, pointer + size);
  }

  const choices = JSON.parse(module.UTF8ToString(module._tamarell_choices()));

  // A screen's RGBA pixels at `pointer` as an ImageData: the screen of the
  // last render (the core's rendered size), or of the first look.
  function screenImage(pointer, sketch = false) {
    const width = sketch ? module._tamarell_sketch_width() : module._tamarell_rendered_width();
    const height = sketch ? module._tamarell_sketch_height() : module._tamarell_rendered_height();
    const pixels = new Uint8ClampedArray(bytesAt(pointer, width * height * RGBA_BYTES).buffer);
    return new ImageData(pixels, width, height);
  }

  // What the user chose of the choices the core gives a picture by its size.
  const chosenFlags = ({ fit = false, dither = false } = {}) => (fit ? 1 : 0) | (dither ? 2 : 0);

  // The arguments tamarell_load and tamarell_render take for the settings.
  function settingsWords({ target, fit, dither, frames, background = "", crop = null }) {
    const { x = 0, y = 0, width: w = 0, height: h = 0 } = crop || {};
    return [["string", target], ["string", fit], ["string", dither], ["string", frames], ["string", background],
      ["number", x], ["number", y], ["number", w], ["number", h]];
  }

  return {
    choices,

    // The sample frame, as the window starts with it.
    start() {
      succeed(module._tamarell_start());
    },

    // Throws when a file of `size` bytes is too large to read, as a picture
    // or as a border to check.
    checkPictureSize(name, size) {
      callWords("tamarell_check_picture_size", ["string", name], ["number", size]);
    },
    checkBorderSize(name, size) {
      callWords("tamarell_check_border_size", ["string", name], ["number", size]);
    },

    // Gives the core a file's `bytes`, the picture that load() loads or the
    // border that check() checks next. Returns the parts of the file the
    // browser must decode first, each [offset, length, width, height]: the
    // whole file for the kinds the browser reads, the PNG image inside an
    // icon; width and height are a JPEG's size as shown (upright), from its
    // header, and 0 for other parts.
    openFile(name, bytes) {
      callWords("tamarell_open_file", ["string", name], ["number", bytes.length]);
      module.HEAPU8.set(bytes, module._tamarell_file());
      return JSON.parse(module.UTF8ToString(module.ccall("tamarell_browser_parts", "number", ["string"], [name])));
    },

    // Throws when a header in the file given to openFile says its picture
    // is too large to load, before the browser is asked to decode it.
    checkPictureHeader(name) {
      callWords("tamarell_check_picture_header", ["string", name]);
    },

    // What the browser made of a part of the file: null when it did not
    // decode, else {width, height, pixels}, where pixels() gives its RGBA
    // (rows from the top, a canvas's image data) and is called only when
    // the core takes a picture of that size.
    handOver([offset, length], decoded) {
      const { width: w = 0, height: h = 0 } = decoded || {};
      const room = module._tamarell_hand_over(offset, length, w, h);
      if (room)
        module.HEAPU8.set(decoded.pixels(), room);
    },

    // Loads the file given to openFile as a picture and renders it for
    // `settings` ({target, fit, dither, frames, background}, the choices'
    // words, background "#rrggbb" or "" for the fit's own, and crop: {x, y,
    // width, height} in the upright picture's pixels, as --crop takes it,
    // or null for the whole picture); `chosen` ({fit, dither}) says which
    // of those the user chose: the core gives the others by the picture's
    // size instead (fit() and dither() name them). On failure the earlier
    // picture stays.
    load(name, settings, chosen) {
      callWords("tamarell_load", ["string", name], ["number", chosenFlags(chosen)], ...settingsWords(settings));
    },

    // A first look at the file given to openFile, from smaller pixels handed
    // over for its parts, while the browser decodes it whole: {preview,
    // shown} (see preview() and shown()) as load() with the same arguments
    // would render them, the crop aside; the picture loaded before stays,
    // and the file stays given for load().
    sketch(name, settings, chosen) {
      callWords("tamarell_sketch", ["string", name], ["number", chosenFlags(chosen)],
        ...settingsWords(settings).slice(0, 5));
      return {
        preview: screenImage(module._tamarell_sketch_preview(), true),
        shown: screenImage(module._tamarell_sketch_shown(), true),
      };
    },

    // Renders the picture again for other settings.
    // `settings.turn` ({quarterTurns, mirrored}, none when absent) turns the
    // picture as --mirror and --rotate do, the crop counted in the turned
    // picture.
    render(settings) {
      const { quarterTurns = 0, mirrored = false } = settings.turn || {};
      callWords("tamarell_render", ...settingsWords(settings), ["number", quarterTurns], ["number", mirrored ? 1 : 0]);
    },

    // The fit and the dither of the last render: those load() chose.
    fit() {
      return module.UTF8ToString(module._tamarell_fit());
    },
    dither() {
      return module.UTF8ToString(module._tamarell_dither());
    },

    // The part of the picture each fit shows without a crop on the screen
    // of `target` (a target's word): {FIT: {x, y, width, height}}, in the
    // upright picture's pixels. For a picture of `size` ({width, height}:
    // the picture's as turned).
    visibleParts(size, target) {
      return JSON.parse(module.UTF8ToString(module.ccall("tamarell_visible_parts", "number",
        ["number", "number", "string"], [size.width, size.height, target])));
    },

    // `crop` ({x, y, width, height}, in the picture turned by `turn`) framed
    // for the screen of the target `from`, as the target `to` takes it when
    // one command makes both: the same crop on a screen of the same shape,
    // else its centre and height kept.
    cropForScreen(crop, from, to, turn) {
      const { quarterTurns = 0, mirrored = false } = turn || {};
      const result = module.ccall("tamarell_crop_for_screen", "number",
        ["string", "string", "number", "number", "number", "number", "number", "number"],
        [from, to, crop.x, crop.y, crop.width, crop.height, quarterTurns, mirrored ? 1 : 0]);
      succeed(result ? 0 : 1);
      return JSON.parse(module.UTF8ToString(result));
    },

    // The words after "tamarell-cli" of the command line that makes the
    // file of `settings` (as render() takes them) from the picture file
    // `name` (null for the sample frame); with `settings.loaders` (their
    // words) for those loaders, on the card `settings.sdRoot` where given
    // (with the menu theme `settings.theme`), and `settings.turn` as
    // render() takes it.
    commandLine(settings, name) {
      const { quarterTurns = 0, mirrored = false } = settings.turn || {};
      const { loaders = [], sdRoot = "", theme = "" } = settings;
      const words = module.ccall("tamarell_command_line", "number",
        ["string", "string", "string", "string", "string", "string", "number", "number", "number", "number",
          "number", "number", "string", "string", "string"],
        [name ?? "", ...settingsWords(settings).map(([, value]) => value), quarterTurns, mirrored ? 1 : 0,
          loaders.join(","), sdRoot, theme]);
      succeed(words ? 0 : 1);
      return JSON.parse(module.UTF8ToString(words));
    },

    // The picture's size once it stands upright: what a crop is counted in.
    pictureSize() {
      return { width: module._tamarell_picture_width(), height: module._tamarell_picture_height() };
    },

    // The whole picture shrunk to at most 1024 pixels a side, to draw the
    // framing from while it moves.
    overview() {
      const w = module._tamarell_overview_width();
      const h = module._tamarell_overview_height();
      if (!w || !h)
        return null;
      const pixels = new Uint8ClampedArray(bytesAt(module._tamarell_overview(), w * h * RGBA_BYTES).buffer);
      return new ImageData(pixels, w, h);
    },

    // The same without the mark on the game's area.
    shown() {
      return screenImage(module._tamarell_shown());
    },

    // The fitted picture of the last render before its colours were cut to
    // the DS's.
    fitted() {
      return screenImage(module._tamarell_fitted());
    },

    // What the DS shows of the last render.
    preview() {
      return screenImage(module._tamarell_preview());
    },

    // The file for `target` (a target's word) from the last render:
    // {name, bytes}.
    create(target) {
      callWords("tamarell_create", ["string", target]);
      return {
        name: module.UTF8ToString(module._tamarell_result_name()),
        bytes: bytesAt(module._tamarell_result(), module._tamarell_result_size()),
      };
    },

    // The report on the file given to openFile as a border file: which
    // loaders show it, and whether it is a GBA cartridge image instead:
    // {report, cartridgeImage}.
    check(name) {
      callWords("tamarell_check", ["string", name]);
      return {
        report: module.UTF8ToString(module._tamarell_report()),
        cartridgeImage: module._tamarell_checked_cartridge() === 1,
      };
    },

    // Where each loader's border goes on an SD card, below its root:
    // [{word, loader, path, needsTheme}], path null for a loader that keeps
    // its border in a menu theme's folder while `theme` names none.
    cardFiles(theme) {
      return JSON.parse(module.UTF8ToString(module.ccall("tamarell_card_files", "number", ["string"], [theme])));
    },

    // What the page copies of an SD card for the core to read:
    // {listedFolders, listedWithSubfolders, settingsFiles, settingsFolders}
    // (paths below the card's root, "" the root), maxSettingsBytes,
    // maxFolderEntries, maxGames and romHeaderBytes.
    cardReading() {
      return JSON.parse(module.UTF8ToString(module._tamarell_card_reading()));
    },

    // Whether the core looks for games in the folder `name` inside one
    // `depth` below the card's root (0: the root), and whether the file
    // `name` is a game it lists.
    looksForGamesIn(name, depth) {
      return module.ccall("tamarell_card_holds_games", "number", ["string", "number", "number"], [name, 1, depth]) === 1;
    },
    // Whether the core reads the file `name` of one of the card's settings
    // folders (cardReading().settingsFolders).
    isGameSettings(name) {
      return module.ccall("tamarell_card_holds_settings", "number", ["string"], [name]) === 1;
    },
    isGame(name) {
      return module.ccall("tamarell_card_holds_games", "number", ["string", "number", "number"], [name, 0, 0]) === 1;
    },

    // A new copy of the card whose folder is called `name`; then its
    // folders and files (paths below its root, "/" between names; a file's
    // first bytes).
    cardBegin(name) {
      callWords("tamarell_card_begin", ["string", name]);
    },
    cardFolder(path) {
      callWords("tamarell_card_folder", ["string", path]);
    },
    cardFileCopy(path, bytes) {
      withBytes(bytes, (pointer, size) =>
        callWords("tamarell_card_file_copy", ["string", path], ["number", pointer], ["number", size]));
    },
    // Throws the core's refusal of a settings file of `size` bytes.
    cardCheckSettingsSize(path, size) {
      callWords("tamarell_card_check_settings_size", ["string", path], ["number", size]);
    },

    // What is on the copied card: {loaders: [{loader, foundBy}] (foundBy
    // what showed it, below the card's root), games:
    // [{path, code, problem}]}; throws on a card without any loader.
    cardScan() {
      callWords("tamarell_card_scan");
      return JSON.parse(module.UTF8ToString(module._tamarell_report()));
    },

    // Writes every loader's border on the copied card from the last render,
    // for `games` (paths of ROMs below the card's root) or, with none, the
    // border every game shows: {loaders, written}, what became of each
    // loader ({loader, foundBy, files, replaced, keepsNoBorderPerGame,
    // turnedOff}: the files as messages name them, whether any replaced
    // one, the setting that keeps its border from showing or null) and the
    // files written, below the card's root.
    cardWrite(games) {
      callWords("tamarell_card_write", ["string", games.join("\n")]);
      return JSON.parse(module.UTF8ToString(module._tamarell_report()));
    },

    // A file of the copied card, as the core wrote it.
    cardFile(path) {
      callWords("tamarell_card_file", ["string", path]);
      return bytesAt(module._tamarell_result(), module._tamarell_result_size());
    },

    // The window's photograph (a JPEG file).
    lcdGames() {
      return bytesAt(module._tamarell_lcd_games(), module._tamarell_lcd_games_size());
    },
  };
}
