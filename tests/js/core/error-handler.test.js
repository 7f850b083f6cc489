import { describe, it, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';

import { ErrorHandler, extractMessage, messageOf, MAX_ERROR_LOG } from '../../../frontend/src/core/ErrorHandler.js';

// Just enough of a page element for the notice: text, class list, dataset
// and a layout read that is counted.
function fakeToastElement() {
    const classes = new Set();
    const el = {
        textContent: '',
        dataset: {},
        layoutReads: 0,
        classList: {
            add: (c) => classes.add(c),
            remove: (c) => classes.delete(c),
            contains: (c) => classes.has(c),
        },
        get offsetWidth() {
            el.layoutReads++;
            return 100;
        },
    };
    return el;
}

// Silences the console while a test runs and records what went to it.
function captureConsole() {
    const seen = { error: [], warn: [] };
    const error = mock.method(console, 'error', (...args) => seen.error.push(args));
    const warn = mock.method(console, 'warn', (...args) => seen.warn.push(args));
    return { seen, restore: () => { error.mock.restore(); warn.mock.restore(); } };
}

describe('extractMessage', () => {
    const cases = [
        ['plain text', 'Something went wrong', 'Something went wrong'],
        ['empty text', '', ''],
        ['error object', new Error('Disk full'), 'Disk full'],
        ['error subclass', new TypeError('bad type'), 'bad type'],
        ['record with message', { message: 'from a record' }, 'from a record'],
        ['record with numeric message', { message: 42 }, '42'],
        ['record with empty message', { message: '' }, 'Unknown error occurred'],
        ['record without message', { code: 7 }, 'Unknown error occurred'],
        ['null', null, 'Unknown error occurred'],
        ['undefined', undefined, 'Unknown error occurred'],
        ['number', 404, 'Unknown error occurred'],
    ];
    for (const [name, value, expected] of cases) {
        it(name, () => assert.equal(extractMessage(value), expected));
    }
});

describe('messageOf', () => {
    const cases = [
        ['error object', new Error('Disk full'), 'Disk full'],
        ['empty message kept', new Error(''), ''],
        ['record with message', { message: 'from a record' }, 'from a record'],
        ['plain text', 'timed out', 'timed out'],
        ['null', null, 'null'],
        ['undefined', undefined, 'undefined'],
        ['failed loader script', { type: 'error', target: { src: '/src/wasm/bingen.js' } }, 'Failed to load /src/wasm/bingen.js'],
        ['other event', { type: 'abort', target: {}, toString: () => '[object Event]' }, '[object Event]'],
    ];
    for (const [name, value, expected] of cases) {
        it(name, () => assert.equal(messageOf(value), expected));
    }
});

describe('ErrorHandler', () => {
    let handler;
    let toast;
    let con;

    beforeEach(() => {
        mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 1_700_000_000_000 });
        con = captureConsole();
        handler = new ErrorHandler();
        toast = fakeToastElement();
        handler.init(toast);
    });
    afterEach(() => {
        mock.timers.reset();
        con.restore();
    });

    describe('handle', () => {
        const cases = [
            ['default prefix', 'Something went wrong', {}, 'Error: Something went wrong'],
            ['own prefix', 'Failed', { prefix: 'Save' }, 'Save: Failed'],
            ['empty prefix', 'Failed', { prefix: '' }, 'Failed'],
            ['value without a message', { code: 1 }, {}, 'Error: Unknown error occurred'],
            ['error object', new Error('boom'), { prefix: 'Add Clip' }, 'Add Clip: boom'],
        ];
        for (const [name, error, options, expected] of cases) {
            it(`${name}: shows, logs and returns the full message`, () => {
                const result = handler.handle(error, options);
                assert.deepEqual(result, { success: false, message: expected });
                assert.equal(toast.textContent, expected);
                assert.equal(toast.dataset.type, 'error');
                const log = handler.getErrorLog();
                assert.equal(log.length, 1);
                assert.equal(log[0].message, expected);
                assert.equal(log[0].error, error);
                assert.equal(log[0].timestamp, 1_700_000_000_000);
                assert.equal(con.seen.error.length, 1);
                assert.equal(con.seen.error[0][0], expected);
            });
        }

        it('with log off leaves the log and the console alone', () => {
            handler.handle('quiet', { log: false });
            assert.equal(handler.getErrorLog().length, 0);
            assert.equal(con.seen.error.length, 0);
            assert.equal(toast.textContent, 'Error: quiet');
        });

        it('with toast off shows nothing but still returns and logs the message', () => {
            const result = handler.handle('hidden', { toast: false });
            assert.equal(result.message, 'Error: hidden');
            assert.equal(toast.textContent, '');
            assert.equal(toast.classList.contains('show'), false);
            assert.equal(handler.getErrorLog().length, 1);
        });
    });

    describe('error log', () => {
        it(`keeps the last ${MAX_ERROR_LOG} entries, oldest first`, () => {
            for (let i = 1; i <= 51; i++) handler.handle(`e${i}`, { toast: false });
            const log = handler.getErrorLog();
            assert.equal(log.length, 50);
            assert.equal(log[0].message, 'Error: e2');
            assert.equal(log[49].message, 'Error: e51');
        });

        it('hands out a copy and can be cleared', () => {
            handler.handle('one', { toast: false });
            const copy = handler.getErrorLog();
            copy.push({ message: 'extra' });
            copy[0].message = 'changed';
            assert.equal(handler.getErrorLog().length, 1);
            assert.equal(handler.getErrorLog()[0].message, 'Error: one');
            handler.clearErrorLog();
            assert.deepEqual(handler.getErrorLog(), []);
        });
    });

    describe('notices', () => {
        const cases = [
            ['error', (h) => h.showToast('x', 'error'), 4000],
            ['success', (h) => h.success('x'), 2000],
            ['info', (h) => h.info('x'), 2000],
            ['warning', (h) => h.warning('x'), 2000],
            ['unknown type counts as info', (h) => h.showToast('x', 'fancy'), 2000],
            ['no type counts as info', (h) => h.showToast('x'), 2000],
        ];
        for (const [name, show, ms] of cases) {
            it(`${name} stays ${ms} ms`, () => {
                show(handler);
                assert.ok(toast.classList.contains('show'));
                mock.timers.tick(ms - 1);
                assert.ok(toast.classList.contains('show'));
                mock.timers.tick(1);
                assert.equal(toast.classList.contains('show'), false);
            });
        }

        it('restarts the entry animation for each notice', () => {
            handler.info('first');
            handler.info('second');
            assert.equal(toast.layoutReads, 2);
            assert.equal(toast.textContent, 'second');
        });

        it("an earlier notice's timer hides the one that replaced it", () => {
            handler.showToast('failure', 'error');
            mock.timers.tick(3000);
            handler.info('later');
            // The info notice would stay until 5000; the error's timer fires at 4000.
            mock.timers.tick(1000);
            assert.equal(toast.classList.contains('show'), false);
            assert.equal(toast.textContent, 'later');
        });

        it('keeps markup as text', () => {
            handler.info('<img src=x onerror="alert(1)">');
            assert.equal(toast.textContent, '<img src=x onerror="alert(1)">');
        });

        it('success and info return what they promise', () => {
            assert.deepEqual(handler.success('Saved'), { success: true, message: 'Saved' });
            assert.equal(handler.info('x'), undefined);
            assert.equal(handler.warning('x'), undefined);
        });

        it('is dropped with a warning before an element is attached', () => {
            const bare = new ErrorHandler();
            bare.info('too early');
            assert.deepEqual(con.seen.warn, [['Toast element not initialized']]);
            // handle still answers.
            assert.equal(bare.handle('x', { log: false }).message, 'Error: x');
        });
    });

    describe('handleValidationError', () => {
        const cases = [
            ['valid result', { valid: true }, undefined, { success: true }, null],
            ['single error', { valid: false, error: 'Name is required' }, undefined,
                { success: false, message: 'Validation: Name is required' }, 'Validation: Name is required'],
            ['error list', { valid: false, errors: ['Bad ID', 'Bad count'] }, 'Profile',
                { success: false, message: 'Profile: Bad ID, Bad count' }, 'Profile: Bad ID, Bad count'],
            ['empty error list', { valid: false, errors: [] }, undefined,
                { success: false, message: 'Validation: Validation failed' }, 'Validation: Validation failed'],
            ['no details', { valid: false }, 'Import',
                { success: false, message: 'Import: Validation failed' }, 'Import: Validation failed'],
        ];
        for (const [name, validation, context, expected, shown] of cases) {
            it(name, () => {
                assert.deepEqual(handler.handleValidationError(validation, context), expected);
                assert.equal(toast.textContent, shown === null ? '' : shown);
            });
        }
    });

    it('createResponse fills its defaults', () => {
        assert.deepEqual(handler.createResponse(true), { success: true, data: null, message: '', error: null });
        const err = new Error('x');
        assert.deepEqual(handler.createResponse(false, { a: 1 }, 'm', err), { success: false, data: { a: 1 }, message: 'm', error: err });
    });
});
