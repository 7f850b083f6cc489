// What the page shows when the studio could not start: a box with the reason.

/** Appends the failure box to the page, its texts as plain text. */
export function showStartupFailure(doc, error) {
    const box = doc.createElement('div');
    box.className = 'startup-error';
    box.setAttribute('role', 'alert');
    const title = doc.createElement('strong');
    title.textContent = 'Glowbard Studio could not start';
    const detail = doc.createElement('span');
    detail.textContent = error && error.message ? error.message : String(error);
    box.append(title, detail);
    doc.body.append(box);
}
