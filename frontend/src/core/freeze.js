// Constant tables are frozen all the way down, so no caller can change a
// default that every later document and view would then share.

/**
 * Freezes `value` and every object and array reachable from it (inside
 * already frozen ones too; each object once, so shared and circular
 * references are fine). Returns `value`; anything that is not an object
 * comes back as it is.
 */
export function deepFreeze(value) {
    const seen = new WeakSet();
    const visit = (v) => {
        if (v === null || typeof v !== 'object' || seen.has(v)) return;
        seen.add(v);
        for (const key of Object.keys(v)) visit(v[key]);
        Object.freeze(v);
    };
    visit(value);
    return value;
}
