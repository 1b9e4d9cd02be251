// "Download for SD card": one ZIP holding the border of every loader ticked,
// each under the folders where that loader looks for it on the card, to be
// unpacked at the card's root; where the browser can write into a folder,
// "Write to SD card..." puts the same files straight onto the card. The folders come from the core's table of
// loaders; the ZIP is written by fflate (fflate.js, bundled at build time).
"use strict";

// `page` gives what the page shares: the core, chosen() (the selects'
// settings), busy(work), download(bytes, name) and render() (which draws
// the preview for the selects again).
function setUpSdCard(page) {
  const $ = (id) => document.getElementById(id);
  const { core } = page;
  const ZIP_NAME = "tamarell-sd-card.zip";

  // One tick box per loader, with where its file goes; a loader that keeps
  // its border in a menu theme's folder is ticked once a theme is named.
  const boxes = new Map();
  const paths = new Map();
  for (const row of core.cardFiles("")) {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.value = row.word;
    box.checked = !row.needsTheme;
    const where = document.createElement("code");
    const label = document.createElement("label");
    label.append(box, ` ${row.loader} `, where);
    $("sd-loaders").append(label);
    boxes.set(row.word, box);
    paths.set(row.word, where);
    if (row.needsTheme)
      $("sd-theme-label").prepend(`${row.loader}'s menu theme `);
  }

  function cardFiles() {
    const files = core.cardFiles($("sd-theme").value.trim());
    for (const row of files)
      paths.get(row.word).textContent = row.path ?? `(name the theme)`;
    return files;
  }
  cardFiles();
  let themeWasEmpty = true;
  $("sd-theme").addEventListener("input", () => {
    const files = cardFiles();
    const named = $("sd-theme").value.trim() !== "";
    // Naming a theme ticks its loader once; the box stays the user's after.
    if (named && themeWasEmpty) {
      for (const row of files.filter((each) => each.needsTheme && each.path))
        boxes.get(row.word).checked = true;
    }
    themeWasEmpty = !named;
  });

  // Each ticked loader's border, rendered for that loader from the picture
  // and the selects' fit, dither and frames; the preview is then drawn for
  // the selects again.
  function cardEntries() {
    const chosen = cardFiles().filter((row) => boxes.get(row.word).checked);
    if (!chosen.length)
      throw new Error("Tick at least one loader for the SD card");
    const entries = {};
    try {
      for (const row of chosen) {
        if (!row.path)
          throw new Error(`${row.loader} keeps its border in its menu theme's folder: name the theme`);
        core.render({ ...page.chosen(), target: row.word });
        entries[row.path] = core.create(row.word).bytes;
      }
    } finally {
      page.render();
    }
    return entries;
  }

  // Writes each file into the folder picked as the card's root, making the
  // loader's folders as needed; a file already there is replaced.
  async function writeToCard(root, entries) {
    for (const [where, bytes] of Object.entries(entries)) {
      const names = where.split("/");
      let folder = root;
      for (const name of names.slice(0, -1))
        folder = await folder.getDirectoryHandle(name, { create: true });
      const file = await folder.getFileHandle(names[names.length - 1], { create: true });
      const writable = await file.createWritable();
      await writable.write(bytes);
      await writable.close();
    }
  }

  // Where the browser lets the page write into a folder the user picks
  // (the File System Access API), the files can go straight onto the card.
  if (typeof window.showDirectoryPicker === "function") {
    $("sd-write").hidden = false;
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
        const entries = cardEntries();
        await writeToCard(root, entries);
        $("sd-result").textContent = `Wrote ${Object.keys(entries).join(", ")} on ${root.name}.`;
      });
    });
  }

  $("sd-zip").addEventListener("click", () => page.busy(() => {
    $("sd-result").textContent = "";
    const entries = cardEntries();
    page.download(fflate.zipSync(entries), ZIP_NAME);
    $("sd-result").textContent = `Downloaded ${ZIP_NAME}: unpack it at the SD card's root. It holds ` +
      `${Object.keys(entries).join(", ")}.`;
  }));
}
