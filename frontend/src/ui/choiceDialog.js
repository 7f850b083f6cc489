// A question with several answers in the page's choice dialog (index.html):
// one button per answer, the first given the default (Enter), Escape the
// answer marked `cancel`, Tab kept on the buttons. One question at a time: a
// new one answers the open one with its cancel answer.
//
//   showChoice({title, message, choices: [{key, label, primary?, cancel?}]}, doc) → Promise<key>

let pending = null;

export function showChoice({ title = 'Glowbard Studio', message = '', choices }, doc = document) {
    const modal = doc.getElementById('choice-modal');
    const titleEl = doc.getElementById('choice-title');
    const messageEl = doc.getElementById('choice-message');
    const row = doc.getElementById('choice-buttons');
    const cancelKey = (choices.find((c) => c.cancel) || choices[choices.length - 1]).key;
    if (!modal || !messageEl || !row) return Promise.resolve(cancelKey);
    if (pending) pending();

    return new Promise((resolve) => {
        const previousFocus = doc.activeElement;
        const buttons = choices.map((choice) => {
            const b = doc.createElement('button');
            b.type = 'button';
            b.className = choice.primary ? 'btn btn-primary' : 'btn';
            b.textContent = choice.label;
            b.dataset.choice = choice.key;
            b.addEventListener('click', () => finish(choice.key));
            return b;
        });
        const finish = (key) => {
            doc.removeEventListener('keydown', onKey, true);
            modal.setAttribute('aria-hidden', 'true');
            row.replaceChildren();
            pending = null;
            if (previousFocus && typeof previousFocus.focus === 'function' && previousFocus.isConnected) previousFocus.focus();
            resolve(key);
        };
        const onKey = (e) => {
            if (e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                finish(cancelKey);
            } else if (e.key === 'Enter') {
                e.preventDefault();
                e.stopPropagation();
                const focused = buttons.find((b) => b === doc.activeElement);
                finish(focused ? focused.dataset.choice : choices[0].key);
            } else if (e.key === 'Tab') {
                e.preventDefault();
                const at = buttons.indexOf(doc.activeElement);
                const step = e.shiftKey ? -1 : 1;
                buttons[(at + step + buttons.length) % buttons.length].focus();
            } else {
                // The page's own keys wait until the question is answered.
                e.stopPropagation();
            }
        };
        if (titleEl) titleEl.textContent = String(title ?? '');
        messageEl.textContent = String(message ?? '');
        row.replaceChildren(...buttons);
        doc.addEventListener('keydown', onKey, true);
        pending = () => finish(cancelKey);
        modal.setAttribute('aria-hidden', 'false');
        buttons[0].focus();
    });
}
