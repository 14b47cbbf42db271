'use strict';
// Starts the drill in its box on the page, or says why it cannot start. The service worker keeps
// the site's own files, so that the drill opens again without a network.
window.addEventListener('DOMContentLoaded', () => {
    const drill = document.getElementById('drill');
    if (typeof WebAssembly !== 'object' || typeof window.qtLoad !== 'function') {
        drill.hidden = true;
        document.getElementById('no-webassembly').hidden = false;
        return;
    }
    window.qtLoad({
        qt: {
            containerElements: [drill],
            entryFunction: window.velmorand_entry,
            // The window's face where the pupil's system has it and has let pages use it before;
            // nothing is asked, and the drill brings its own stand-in.
            localFonts: {
                requestPermission: false,
                familiesCollection: 'NoFontFamilies',
                extraFamilies: ['ＭＳ ゴシック'],
            },
        },
    }).then(() => {
        // once the drill runs: its copy of the files takes nothing from the first download
        if ('serviceWorker' in navigator)
            navigator.serviceWorker.register('sw.js').catch(() => {});
    }).catch(() => {
        drill.hidden = true;
        document.getElementById('no-webassembly').hidden = false;
    });
});
