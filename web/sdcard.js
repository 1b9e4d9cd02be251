// The page's download: one file, or one ZIP holding the border of every
// loader ticked, each under the folders where that loader looks for it on
// the card, to be unpacked at the card's root; the folders come from the
// core's table of loaders, and the ZIP is written by fflate (fflate.js,
// bundled at build time). Where the browser can write into a folder the user picks, "Write to
// SD card..." does what tamarell-cli --sd-root does on that card: the core
// finds its loaders and games and reads their settings.
"use strict";

// `page` gives what the page shares: the core, busy(work) and render()
// (which draws the preview for the page's choices again). Returns
// {makeDownload, zipName}.
function setUpSdCard(page) {
  const $ = (id) => document.getElementById(id);
  const { core } = page;
  const ZIP_NAME = "tamarell-sd-card.zip";

  // The page's one download for the targets ticked (their words, the
  // cartridge's too): one file when it is one file that needs no folder on
  // the card, else one ZIP laid out as the SD card, to be unpacked at its
  // root. Each file is rendered for its target from the picture and the
  // page's choices, with `settingsFor(word)`; the preview is then drawn for
  // the page's choices again. Gives {name, bytes, files}, files the paths
  // made (below the card's root for the ZIP).
  function makeDownload(targets, theme, settingsFor) {
    const places = new Map(core.cardFiles(theme).map((row) => [row.word, row]));
    const made = [];
    try {
      for (const word of targets) {
        const place = places.get(word);
        // The core gives no place for a loader whose theme is not named.
        if (place && !place.path)
          throw new Error(refusalText({ rule: "ThemeNeeded", loader: place.loader }, core.choices));
        core.render(settingsFor(word));
        const file = core.create(word);
        // The cartridge's file goes wherever the flash cart's own program
        // takes it: at the top of the ZIP.
        made.push({ path: place ? place.path : file.name, name: file.name, bytes: file.bytes });
      }
    } finally {
      page.render();
    }
    if (made.length === 1 && !made[0].path.includes("/"))
      return { name: made[0].name, bytes: made[0].bytes, files: [made[0].path] };
    const entries = {};
    for (const file of made) {
      if (entries[file.path])
        throw new Error(`Two files would be ${file.path}`);
      entries[file.path] = file.bytes;
    }
    return { name: ZIP_NAME, bytes: fflate.zipSync(entries), files: made.map((file) => file.path) };
  }

  // ---- Write to SD card... ----
  //
  // The page reaches the picked folder only through its handles, a file at
  // a time, while the core reads files at once: so the page copies what the
  // core's card readers look at (core.cardReading(): the loaders' folders'
  // entries, their settings files, the games' folders and each ROM's
  // header) into the core, the core finds the loaders and the games and
  // writes the borders there as tamarell-cli --sd-root does, and the page
  // puts the files it wrote onto the card. Every name comes from the folder
  // the user picked, and every handle is reached from it by name, so
  // nothing outside it is read or written.

  // The folder at `path` below `root` ("" the root), or null when the card
  // has none there.
  async function folderAt(root, path) {
    let folder = root;
    for (const name of path ? path.split("/") : []) {
      try {
        folder = await folder.getDirectoryHandle(name);
      } catch {
        return null;
      }
    }
    return folder;
  }

  // A folder's entries, at most `max` of them.
  async function entriesOf(folder, max) {
    const entries = [];
    for await (const [name, handle] of folder.entries()) {
      if (entries.length >= max)
        break;
      entries.push([name, handle]);
    }
    return entries;
  }

  const below = (path, name) => (path ? `${path}/${name}` : name);

  // Copies the card at `root` into the core: each listed folder's entries
  // (its files empty: only their names are looked at), the settings files
  // whole, and the games' folders with each ROM's first bytes.
  async function copyCard(root) {
    const reading = core.cardReading();
    core.cardBegin(root.name);
    const copyFile = async (path, handle, bytes) => {
      const file = await handle.getFile();
      core.cardFileCopy(path, new Uint8Array(bytes ? await file.slice(0, bytes).arrayBuffer() : new ArrayBuffer(0)));
    };
    const copySettings = async (path, handle) => {
      const file = await handle.getFile();
      if (file.size > reading.maxSettingsBytes)
        core.cardCheckSettingsSize(path, file.size);
      core.cardFileCopy(path, new Uint8Array(await file.arrayBuffer()));
    };
    const listFolder = async (path, folder, withSubfolders) => {
      for (const [name, handle] of await entriesOf(folder, reading.maxFolderEntries)) {
        if (handle.kind === "directory") {
          core.cardFolder(below(path, name));
          if (withSubfolders)
            await listFolder(below(path, name), handle, false);
        } else {
          await copyFile(below(path, name), handle, 0);
        }
      }
    };
    for (const path of reading.listedFolders) {
      const folder = await folderAt(root, path);
      if (folder)
        await listFolder(path, folder, reading.listedWithSubfolders.includes(path));
    }
    for (const path of reading.settingsFiles) {
      const parts = path.split("/");
      const folder = await folderAt(root, parts.slice(0, -1).join("/"));
      const handle = folder && await folder.getFileHandle(parts[parts.length - 1]).catch(() => null);
      if (handle)
        await copySettings(path, handle);
    }
    for (const path of reading.settingsFolders) {
      const folder = await folderAt(root, path);
      for (const [name, handle] of folder ? await entriesOf(folder, reading.maxFolderEntries) : []) {
        if (handle.kind === "file" && core.isGameSettings(name))
          await copySettings(below(path, name), handle);
      }
    }
    // The games, where the core looks for them.
    let games = 0;
    const copyGames = async (path, folder, depth) => {
      for (const [name, handle] of await entriesOf(folder, reading.maxFolderEntries)) {
        if (handle.kind === "directory") {
          if (core.looksForGamesIn(name, depth)) {
            core.cardFolder(below(path, name));
            await copyGames(below(path, name), handle, depth + 1);
          }
        } else if (core.isGame(name) && games < reading.maxGames) {
          await copyFile(below(path, name), handle, reading.romHeaderBytes);
          ++games;
        }
      }
    };
    await copyGames("", root, 0);
  }

  // Puts the core's files onto the card, making only the folders on their
  // way (the loaders' own); createWritable replaces a file only when it
  // closes complete.
  async function putOnCard(root, written) {
    for (const path of written) {
      const names = path.split("/");
      let folder = root;
      for (const name of names.slice(0, -1))
        folder = await folder.getDirectoryHandle(name, { create: true });
      const file = await folder.getFileHandle(names[names.length - 1], { create: true });
      const writable = await file.createWritable();
      await writable.write(core.cardFile(path));
      await writable.close();
    }
  }

  // The card picked last, with its games' tick boxes.
  let card = null;

  function showCard(root, found) {
    const loaders = found.loaders.map((each) => `${each.loader} (found by ${each.foundBy})`).join(", ");
    $("sd-card-found").textContent = `On ${root.name}: ${loaders}. With no game ticked, every game shows the ` +
      "border; a ticked game gets it as its own, from the loaders that keep one per game.";
    const games = $("sd-games");
    games.replaceChildren(games.querySelector("legend"));
    const boxes = new Map();
    for (const game of found.games) {
      const box = document.createElement("input");
      box.type = "checkbox";
      box.value = game.path;
      const label = document.createElement("label");
      label.append(box, ` ${game.path} (${game.code ?? game.problem})`);
      games.append(label);
      boxes.set(game.path, box);
    }
    games.hidden = !found.games.length;
    $("sd-card").hidden = false;
    card = { root, boxes };
  }

  if (typeof window.showDirectoryPicker === "function") {
    $("sd-write").hidden = false;
    $("sd-write-about").hidden = false;
    $("sd-write").addEventListener("click", async () => {
      let root;
      try {
        root = await window.showDirectoryPicker({ id: "tamarell-sd-card", mode: "readwrite" });
      } catch (error) {
        // Closing the picker is no error.
        if (!error || error.name !== "AbortError")
          await page.busy(() => { throw error; });
        return;
      }
      await page.busy(async () => {
        $("sd-result").textContent = "";
        $("sd-card").hidden = true;
        card = null;
        await copyCard(root);
        showCard(root, core.cardScan());
      });
    });
    $("sd-card-write").addEventListener("click", () => page.busy(async () => {
      $("sd-result").textContent = "";
      if (!card)
        return;
      const games = [...card.boxes].filter(([, box]) => box.checked).map(([path]) => path);
      // The card is read again: it may have changed since it was picked.
      await copyCard(card.root);
      const { loaders, written } = core.cardWrite(games);
      await putOnCard(card.root, written);
      const lines = loaders.map((outcome) => cardLoaderLine(outcome, games));
      $("sd-result").textContent = [...lines, `Wrote ${written.join(", ")} on ${card.root.name}.`].join("\n");
    }));
  }

  return { makeDownload, zipName: ZIP_NAME };
}
