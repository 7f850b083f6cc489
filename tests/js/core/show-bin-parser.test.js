// The show.bin reader: files made by the real generator read back to the same
// bytes, hostile files give an error or warnings and never an exception, the
// validator's warnings on files crafted for each, the exports and formatting.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
    parseShowBin, validateShowBin, exportAsJSON, exportAsCSV, csvField, eventTargetsProp, getTargetedProps,
    fmtHex, fmtRgb, fmtBytes, effectName, MAX_OVERLAP_WARNINGS, EFFECT,
} from '../../../frontend/src/core/showBinParser.js';
import { formatShowLength, formatShowTime } from '../../../frontend/src/core/time.js';
import { compileShow, maskOf, writeShowBin } from '../fixtures/showBin.js';
import { EDGE_CASE_TEXTS, chaseExample, defaultProject, largeShow, randomProject } from '../fixtures/showDocs.js';

const messages = (warnings) => warnings.map((w) => `${w.type}: ${w.message}`);

/** The parse written back as a file: equal bytes mean every field was read where it lies. */
function rewrite(parsed) {
    const props = parsed.propConfigs.map(({ ledCount, ledType, colorOrder, brightnessCap }) => ({ ledCount, ledType, colorOrder, brightnessCap }));
    const cues = parsed.cueBlock ? parsed.cueBlock.times : null;
    return writeShowBin({ version: parsed.header.version, props, events: parsed.events, cues });
}

describe('files of the generator read back', () => {
    test('every document of the table parses to the bytes it came from', async () => {
        const docs = [
            ['default project', defaultProject()],
            ['chase example', chaseExample()],
            ['large show', largeShow({ tracks: 4, clipsPerTrack: 60 })],
            ...EDGE_CASE_TEXTS.map((text, i) => [`edge case ${i}`, text]),
            ...Array.from({ length: 60 }, (_, i) => [`random ${i + 1}`, randomProject(i + 1)]),
        ];
        let compiled = 0;
        for (const [label, doc] of docs) {
            let out;
            try {
                out = await compileShow(doc);
            } catch {
                continue; // documents the generator refuses
            }
            compiled++;
            const parsed = parseShowBin(out.bytes);
            assert.equal(parsed.error, undefined, label);
            assert.deepEqual(parsed.header, { magic: 0x5049434f, version: 3, eventCount: out.eventCount }, label);
            assert.equal(parsed.events.length, out.eventCount, label);
            assert.equal(parsed.propConfigs.length, 224, label);
            assert.equal(parsed.trailingBytes, parsed.cueBlock ? 32 : 0, label);
            assert.ok(Buffer.from(rewrite(parsed)).equals(Buffer.from(out.bytes)), `${label}: bytes differ`);
            for (const e of parsed.events) assert.equal(e.propCount, getTargetedProps(e).length, label);
        }
        assert.ok(compiled > 50, `enough documents compiled (${compiled})`);
    });

    test('the same bytes at every alignment, and the events handed back as a list, read and check alike', () => {
        // Aligned bytes are read in place, others copied; a list of events made elsewhere is checked through
        // a table of its own. All three must give the same events, figures and warnings.
        const events = Array.from({ length: 300 }, (_, i) => ({
            start: (i * 7919) % 5000, dur: i % 50 === 0 ? 0 : 50 + (i % 9) * 40, effectCode: 1 + (i % 5), speed: i % 256,
            width: (i * 3) % 256, color1: (i * 0x10203) & 0xffffff, props: i % 40 === 0 ? [] : [1 + (i % 224), 1 + ((i * 31) % 224)],
        }));
        const props = [];
        props[31] = { ledCount: 0 };
        props[95] = { ledCount: 0 };
        const bytes = writeShowBin({ props, events });
        const aligned = parseShowBin(bytes);
        const warnings = validateShowBin(aligned);
        assert.ok(warnings.length > 0);
        for (const shift of [1, 2, 3]) {
            const padded = new Uint8Array(bytes.length + shift);
            padded.set(bytes, shift);
            const parsed = parseShowBin(padded.subarray(shift));
            assert.deepEqual(parsed.events, aligned.events, `shift ${shift}`);
            assert.deepEqual(parsed.stats, aligned.stats, `shift ${shift}`);
            assert.deepEqual(validateShowBin(parsed), warnings, `shift ${shift}`);
        }
        const asList = { header: aligned.header, propConfigs: aligned.propConfigs, events: aligned.events.map((e) => ({ ...e })) };
        assert.deepEqual(validateShowBin(asList), warnings);
    });

    test('the chase example: three records, cue B, figures and no warnings', async () => {
        const parsed = parseShowBin((await compileShow(chaseExample())).bytes);
        const strip = (e) => Object.fromEntries(Object.entries(e).filter(([key]) => key !== 'propMask'));
        const mask = maskOf(Array.from({ length: 18 }, (_, i) => i + 1));
        assert.deepEqual(parsed.events.map(strip), [
            { index: 1, start: 0, dur: 1000, effectCode: 0, speed: 0, width: 0, color1: 0, color2: 0, propCount: 18 },
            { index: 2, start: 1000, dur: 2500, effectCode: 6, speed: 75, width: 25, color1: 0x00ff00, color2: 0, propCount: 18 },
            { index: 3, start: 3500, dur: 56499, effectCode: 0, speed: 0, width: 0, color1: 0, color2: 0, propCount: 18 },
        ]);
        for (const e of parsed.events) assert.deepEqual(e.propMask, mask);
        assert.deepEqual(parsed.cueBlock, { base: 1952, version: 1, count: 4, times: { A: null, B: 12000, C: null, D: null } });
        assert.deepEqual(parsed.stats, { totalEvents: 3, duration: 59999, configuredProps: 224, fileSize: 1984 });
        assert.deepEqual(parsed.propConfigs[223], { propId: 224, ledCount: 164, ledType: 0, colorOrder: 1, brightnessCap: 255 });
        assert.deepEqual(validateShowBin(parsed), []);
    });

    test('the default project: one OFF event on 18 props, 1:00 and 1.8 KB', async () => {
        const parsed = parseShowBin((await compileShow(defaultProject())).bytes);
        assert.equal(parsed.eventsOffset, 1808);
        assert.equal(parsed.cueBlock, null);
        assert.equal(formatShowLength(parsed.stats.duration), '1:00');
        assert.equal(fmtBytes(parsed.stats.fileSize), '1.8 KB');
        assert.deepEqual(validateShowBin(parsed), []);
    });
});

describe('damaged and hostile files', () => {
    // Seeded noise, made once and shared by the tests that need it.
    let noise = null;
    const junk = () => {
        if (!noise) {
            const words = new Uint32Array(25 << 20);
            let x = 7;
            for (let i = 0; i < words.length; i++) {
                x = (Math.imul(x, 1103515245) + 12345) >>> 0;
                words[i] = Math.imul(x ^ (x >>> 15), 0x2c1b3c6d) >>> 0;
            }
            noise = new Uint8Array(words.buffer);
        }
        return noise;
    };
    const withHeader = (bytes, version, count) => {
        const v = new DataView(bytes.buffer, bytes.byteOffset);
        v.setUint32(0, 0x5049434f, true);
        v.setUint16(4, version, true);
        v.setUint16(6, count, true);
        return bytes;
    };
    const TOO_SMALL = 'File too small (need at least 16 bytes)';
    const cases = [
        ['no input', undefined, TOO_SMALL],
        ['a text', 'OCIP'.repeat(500), TOO_SMALL],
        ['an object', { length: 5000 }, TOO_SMALL],
        ['empty', new Uint8Array(0), TOO_SMALL],
        ['15 bytes', writeShowBin().subarray(0, 15), TOO_SMALL],
        ['16 zero bytes', new Uint8Array(16), 'Bad magic. Expected 0x5049434F, got 0x00000000.'],
        ['magic as big-endian', Uint8Array.from([0x50, 0x49, 0x43, 0x4f, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
            'Bad magic. Expected 0x5049434F, got 0x4F434950.'],
        ['100 MB of junk', junk(), 'Bad magic. Expected 0x5049434F, got 0x'],
    ];
    for (const [label, input, error] of cases) {
        test(`${label}: error "${error}"`, () => {
            const parsed = parseShowBin(input);
            assert.ok(parsed.error.startsWith(error), parsed.error);
            assert.deepEqual(validateShowBin(parsed), [{ type: 'error', message: parsed.error }]);
            assert.equal(exportAsJSON(parsed), null);
            assert.equal(exportAsCSV(parsed), null);
        });
    }

    test('an ArrayBuffer and a view into a larger buffer read the same', () => {
        const file = writeShowBin({ events: [{ start: 5, dur: 10, props: [3] }] });
        const padded = new Uint8Array(file.length + 20);
        padded.set(file, 10);
        const a = parseShowBin(file.buffer);
        const b = parseShowBin(padded.subarray(10, 10 + file.length));
        assert.deepEqual(a, b);
        assert.equal(a.events[0].start, 5);
    });

    test('a count larger than the file: the complete records are read', () => {
        const file = writeShowBin({ eventCount: 3, events: [{ start: 1, dur: 1, props: [1] }, { start: 2, dur: 1, props: [1] }] });
        const parsed = parseShowBin(file);
        assert.equal(parsed.header.eventCount, 3);
        assert.equal(parsed.stats.totalEvents, 2);
        assert.equal(parsed.trailingBytes, 0);
        const cut = parseShowBin(file.subarray(0, file.length - 1));
        assert.equal(cut.events.length, 1);
        const tableCut = parseShowBin(file.subarray(0, 16 + 8 * 10 + 3));
        assert.equal(tableCut.propConfigs.length, 10);
        assert.equal(tableCut.events.length, 0);
        assert.equal(tableCut.stats.configuredProps, 10);
    });

    test('a cue block cut short is not a cue block; its bytes are trailing', () => {
        const whole = writeShowBin({ events: [{ start: 0, dur: 1, props: [1] }], cues: { A: 1234, C: 5678 } });
        const parsed = parseShowBin(whole);
        assert.deepEqual(parsed.cueBlock, { base: whole.length - 32, version: 1, count: 4, times: { A: 1234, B: null, C: 5678, D: null } });
        assert.equal(parsed.trailingBytes, 32);
        const cut = parseShowBin(whole.subarray(0, whole.length - 4));
        assert.equal(cut.cueBlock, null);
        assert.equal(cut.trailingBytes, 28);
        assert.equal(cut.events.length, 1);
    });

    test('100 MB of junk behind a version-3 header: 65,535 events, warnings capped', () => {
        const parsed = parseShowBin(withHeader(junk().slice(), 3, 65535));
        assert.equal(parsed.events.length, 65535);
        assert.equal(parsed.trailingBytes, (100 << 20) - 1808 - 48 * 65535);
        const warnings = validateShowBin(parsed);
        const overlaps = warnings.filter((w) => w.message.startsWith('Events '));
        assert.equal(overlaps.length, MAX_OVERLAP_WARNINGS);
        assert.ok(warnings.some((w) => w.message === `Overlap check stopped after ${MAX_OVERLAP_WARNINGS} overlapping pairs`));
        assert.ok(Array.isArray(exportAsJSON(parsed).events));
        assert.equal(exportAsCSV(parsed).split('\n').length, 65536);
    });

    test('65,535 events all running at once on one prop stop at the cap', () => {
        const events = Array.from({ length: 65535 }, () => ({ start: 0, dur: 100000, effectCode: 1, props: [1] }));
        const warnings = validateShowBin(parseShowBin(writeShowBin({ events })));
        assert.equal(warnings.length, MAX_OVERLAP_WARNINGS + 1);
        assert.equal(warnings[0].message, 'Events 1 and 2 overlap (100000ms > 0ms) and share 1 prop');
    });
});

describe('validator', () => {
    const base = { start: 0, dur: 1000, effectCode: 1 };
    const cases = [
        ['disjoint props may overlap', [{ ...base, props: [1] }, { ...base, start: 500, props: [2] }], []],
        ['shared prop', [{ ...base, props: [1] }, { ...base, start: 500, props: [1] }],
            ['warn: Events 1 and 2 overlap (1000ms > 500ms) and share 1 prop']],
        ['several shared props, reported in sweep order', [
            { ...base, start: 500, props: [1, 2, 3] }, { ...base, props: [2, 3, 9] }],
        ['warn: Events 2 and 1 overlap (1000ms > 500ms) and share 2 props']],
        ['touching events do not overlap', [{ ...base, props: [1] }, { ...base, start: 1000, props: [1] }], []],
        ['equal starts: file order', [{ ...base, props: [4] }, { ...base, props: [4] }],
            ['warn: Events 1 and 2 overlap (1000ms > 0ms) and share 1 prop']],
        ['an event without props overlaps anything', [{ ...base, props: [] }, { ...base, start: 10, props: [1] }],
            ['warn: Events 1 and 2 overlap (1000ms > 10ms)', 'warn: Event 1 targets no props']],
        ['ended events leave the active list', [
            { ...base, dur: 100, props: [1] }, { ...base, start: 100, dur: 900, props: [1] }, { ...base, start: 50, dur: 10, props: [1] }],
        ['warn: Events 1 and 3 overlap (100ms > 50ms) and share 1 prop']],
        ['zero duration and no props', [{ ...base, dur: 0, props: [] }],
            ['warn: Event 1 has 0 duration', 'warn: Event 1 targets no props']],
    ];
    for (const [label, events, want] of cases) {
        test(label, () => assert.deepEqual(messages(validateShowBin(parseShowBin(writeShowBin({ events })))), want));
    }

    test('the sweep reports exactly the pairs a plain all-pairs check finds, in the same order', () => {
        // The check written the slow way: every earlier-starting event still running when the next starts.
        // A record of length 0 plays at no moment and overlaps nothing.
        const reference = (events) => {
            const sorted = events.map((e, i) => ({ ...e, index: i + 1, mask: maskOf(e.props) }))
                .filter((e) => e.dur > 0)
                .sort((a, b) => a.start - b.start || a.index - b.index);
            const out = [];
            sorted.forEach((b, j) => {
                for (const a of sorted.slice(0, j)) {
                    if (a.start + a.dur <= b.start) continue;
                    const both = a.props.length > 0 && b.props.length > 0;
                    const shared = a.props.filter((p) => b.props.includes(p)).length;
                    if (both && shared === 0) continue;
                    let m = `Events ${a.index} and ${b.index} overlap (${a.start + a.dur}ms > ${b.start}ms)`;
                    if (both) m += ` and share ${shared} prop${shared === 1 ? '' : 's'}`;
                    out.push(m);
                }
            });
            return out;
        };
        let x = 12345;
        const rand = (k) => {
            x = (Math.imul(x, 1103515245) + 12345) >>> 0;
            return (x >>> 8) % k;
        };
        let compared = 0;
        for (let seed = 0; seed < 150; seed++) {
            const events = Array.from({ length: 2 + rand(40) }, () => ({
                start: rand(3) === 0 ? 70000 + rand(5) * 65536 : rand(2000), dur: rand(4) === 0 ? 0 : rand(400), effectCode: 1,
                props: [...new Set(Array.from({ length: rand(4) }, () => 1 + rand(rand(2) ? 6 : 224)))].sort((a, b) => a - b),
            }));
            const got = validateShowBin(parseShowBin(writeShowBin({ events }))).map((w) => w.message).filter((m) => m.startsWith('Events '));
            assert.deepEqual(got, reference(events), `seed ${seed}`);
            compared += got.length;
        }
        assert.ok(compared > 100, `enough overlaps met (${compared})`);
    });

    test('props without LEDs, in order of first appearance', () => {
        const props = [];
        props[4] = { ledCount: 0 };
        props[1] = { ledCount: 0 };
        const events = [{ ...base, props: [5, 7] }, { ...base, start: 2000, props: [2, 5] }];
        assert.deepEqual(messages(validateShowBin(parseShowBin(writeShowBin({ props, events })))), [
            'warn: Prop 5 is targeted but has 0 LEDs configured',
            'warn: Prop 2 is targeted but has 0 LEDs configured',
        ]);
    });

    test('a version-2 file: events at offset 16, an info and every targeted prop without LEDs', () => {
        const parsed = parseShowBin(writeShowBin({ version: 2, events: [{ ...base, props: [3, 1] }] }));
        assert.equal(parsed.eventsOffset, 16);
        assert.deepEqual(parsed.propConfigs, []);
        assert.deepEqual(parsed.events[0].propMask, maskOf([1, 3]));
        assert.deepEqual(messages(validateShowBin(parsed)), [
            'info: File uses version 2. V3 features not available.',
            'warn: Prop 1 is targeted but has 0 LEDs configured',
            'warn: Prop 3 is targeted but has 0 LEDs configured',
        ]);
    });

    test('no result to validate', () => {
        for (const input of [undefined, null, {}]) {
            assert.deepEqual(validateShowBin(input), [{ type: 'error', message: 'No data to validate' }]);
        }
    });
});

describe('masks', () => {
    test('edge bits of the mask words', () => {
        const e = { propMask: maskOf([1, 32, 33, 224]) };
        assert.deepEqual(getTargetedProps(e), [1, 32, 33, 224]);
        const table = [[1, true], [2, false], [32, true], [33, true], [224, true], [0, false], [225, false], [1.5, false]];
        for (const [id, want] of table) assert.equal(eventTargetsProp(e, id), want, `prop ${id}`);
        assert.equal(eventTargetsProp(null, 1), false);
    });
});

describe('exports', () => {
    const file = writeShowBin({
        props: [{ ledCount: 60, ledType: 2, colorOrder: 5, brightnessCap: 128 }, { ledCount: 0 }],
        events: [
            { start: 0, dur: 1500, effectCode: 7, speed: 50, width: 25, color1: 0xff8800, color2: 0x12345678, props: [1, 2] },
            { start: 1500, dur: 100, effectCode: 18, speed: 255, width: 0, color1: 0, color2: 0xff, props: [224] },
        ],
        cues: { D: 42 },
    });
    const parsed = parseShowBin(file);

    test('JSON: header, cues, props with LEDs, events without masks', () => {
        const out = exportAsJSON(parsed);
        assert.deepEqual(out.header, parsed.header);
        assert.deepEqual(out.cueBlock.times, { A: null, B: null, C: null, D: 42 });
        assert.equal(out.propConfigs.length, 223);
        assert.deepEqual(out.propConfigs[0], { propId: 1, ledCount: 60, ledType: 2, colorOrder: 5, brightnessCap: 128 });
        assert.deepEqual(out.events, [
            { index: 1, start: 0, duration: 1500, effect: 'UNKNOWN(7)', effectCode: 7, color1: '#FF8800', color2: '#345678', speed: 50, width: 25, propCount: 2 },
            { index: 2, start: 1500, duration: 100, effect: 'ALTERNATE', effectCode: 18, color1: '#000000', color2: '#0000FF', speed: 255, width: 0, propCount: 1 },
        ]);
        assert.deepEqual(JSON.parse(JSON.stringify(out)), out);
    });

    test('CSV: titles, one line per event, no final line feed', () => {
        assert.equal(exportAsCSV(parsed), [
            'Index,Start (ms),Duration (ms),Effect,Color 1,Color 2,Speed,Width,Prop Count',
            '1,0,1500,UNKNOWN(7),#FF8800,#345678,50,25,2',
            '2,1500,100,ALTERNATE,#000000,#0000FF,255,0,1',
        ].join('\n'));
    });

    test('CSV fields with a comma, quote or line break are quoted', () => {
        const table = [['plain', 'plain'], [12, '12'], ['a,b', '"a,b"'], ['say "hi"', '"say ""hi"""'],
            ['two\nlines', '"two\nlines"'], ['cr\r', '"cr\r"'], ['', '']];
        for (const [value, want] of table) assert.equal(csvField(value), want);
        // A quoted field keeps the columns: splitting the quoted line by a CSV reader gives the value back.
        const line = ['1', 'x,"y"', '3'].map(csvField).join(',');
        assert.equal(line, '1,"x,""y""",3');
    });
});

describe('formatting', () => {
    test('helpers', () => {
        const table = [
            [fmtHex(0x5049434f), '0x5049434F'], [fmtHex(0), '0x00000000'], [fmtHex(-1), '0xFFFFFFFF'], [fmtHex(255, 2), '0xFF'],
            [fmtRgb(0x00ff00), '#00FF00'], [fmtRgb(0x12abcdef), '#ABCDEF'],
            [formatShowTime(61250), '1:01.25'], [formatShowTime(0), '0:00.00'], [formatShowTime(59999), '0:59.99'], [formatShowTime(4294967295), '71582:47.29'],
            [formatShowTime(NaN), '0:00.00'],
            [formatShowLength(61250), '1:01'], [formatShowLength(60000), '1:00'],
            [fmtBytes(0), '0 B'], [fmtBytes(1023), '1023 B'], [fmtBytes(1856), '1.8 KB'], [fmtBytes(1048576), '1.00 MB'],
            [effectName(5), 'RAINBOW_HOLD'], [effectName(8), 'UNKNOWN(8)'], [effectName(255), 'UNKNOWN(255)'],
        ];
        for (const [got, want] of table) assert.equal(got, want);
        assert.ok(Object.isFrozen(EFFECT) && Object.isFrozen(EFFECT[5]));
        assert.equal(EFFECT[5].note, 'Full Spectrum');
    });
});
