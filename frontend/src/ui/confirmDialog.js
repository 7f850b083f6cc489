// The page's yes/no question: the confirmation dialog of index.html, with
// Enter and Escape answering and Tab kept on its two buttons. One question at
// a time: a new one answers the open one "no".

let pendingConfirm = null;

/**
 * Asks a yes/no question in the page's confirmation dialog; resolves to true
 * for OK (or Enter) and false for Cancel (or Escape). Title and message are
 * set as plain text. Without the dialog's elements the built-in confirmation
 * box asks instead.
 */
export function showConfirm(message, title = 'Glowbard Studio') {
    const doc = typeof document !== 'undefined' ? document : null;
    const modal = doc && doc.getElementById('confirm-modal');
    const titleEl = doc && doc.getElementById('confirm-title');
    const messageEl = doc && doc.getElementById('confirm-message');
    const okButton = doc && doc.getElementById('confirm-ok');
    const cancelButton = doc && doc.getElementById('confirm-cancel');
    if (!modal || !messageEl || !okButton || !cancelButton) {
        const ask = typeof window !== 'undefined' && typeof window.confirm === 'function' ? window.confirm : null;
        return Promise.resolve(ask ? Boolean(ask.call(window, String(message ?? ''))) : false);
    }

    // A question still open is answered "no" before the next one is asked.
    if (pendingConfirm) pendingConfirm(false);

    return new Promise((resolve) => {
        const previousFocus = doc.activeElement;

        const finish = (answer) => {
            okButton.removeEventListener('click', onOk);
            cancelButton.removeEventListener('click', onCancel);
            doc.removeEventListener('keydown', onKey, true);
            modal.setAttribute('aria-hidden', 'true');
            pendingConfirm = null;
            if (previousFocus && typeof previousFocus.focus === 'function' && previousFocus.isConnected) {
                previousFocus.focus();
            }
            resolve(answer);
        };
        const onOk = () => finish(true);
        const onCancel = () => finish(false);
        const onKey = (e) => {
            if (e.key === 'Enter' || e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                finish(e.key === 'Enter');
            } else if (e.key === 'Tab') {
                // Keep the focus on the dialog's two buttons.
                e.preventDefault();
                (doc.activeElement === okButton ? cancelButton : okButton).focus();
            }
        };

        if (titleEl) titleEl.textContent = title === undefined || title === null ? '' : String(title);
        messageEl.textContent = message === undefined || message === null ? '' : String(message);
        okButton.addEventListener('click', onOk);
        cancelButton.addEventListener('click', onCancel);
        doc.addEventListener('keydown', onKey, true);
        pendingConfirm = finish;
        modal.setAttribute('aria-hidden', 'false');
        okButton.focus();
    });
}
