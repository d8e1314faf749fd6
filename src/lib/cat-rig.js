// The cat's drawing: one SVG group with fixed element ids, back to front. Every path starts
// empty; the controller (cat.js) fills in the shapes and moves them. The ids are shared by every
// page that shows the cat, so a document holds exactly one rig.
(function () {
  'use strict';

  const SVG_NS = 'http://www.w3.org/2000/svg';

  const part = (id, cls) => `<path id="${id}"${cls ? ` class="${cls}"` : ''} d="M0,0"/>`;
  const times = (n, s) => new Array(n).fill(s).join('');

  const markup =
    '<defs><filter id="catSoftShadow" x="-30%" y="-120%" width="160%" height="340%">' +
      '<feGaussianBlur stdDeviation="2.6"/></filter></defs>' +
    '<ellipse id="shadow" cx="100" cy="138" rx="56" ry="5" filter="url(#catSoftShadow)"/>' +
    part('legBF', 'leg leg--far') +
    part('legFF', 'leg leg--far') +
    '<g id="bodyGroup">' + part('tail', 'tail') + part('body', 'fur') + '</g>' +
    part('legBN', 'leg') +
    part('legFN', 'leg') +
    '<g id="headBob"><g id="headGroup">' +
      part('head', 'fur') +
      part('earL', 'ear-inner') + part('earR', 'ear-inner') +
      '<g id="blush" aria-hidden="true">' +
        '<ellipse class="blush" cx="-21.5" cy="9.4" rx="7.6" ry="3.8"/>' +
        '<ellipse class="blush" cx="21.5" cy="9.4" rx="7.6" ry="3.8"/>' +
      '</g>' +
      part('eyeL', 'eye') + part('eyeR', 'eye') +
      '<g id="glints" aria-hidden="true">' +
        '<circle class="glint" cx="-13.4" cy="-2" r="2.15"/>' +
        '<circle class="glint" cx="9.6" cy="-2" r="2.15"/>' +
        '<circle class="glint" cx="-9.2" cy="2.6" r="1.05"/>' +
        '<circle class="glint" cx="13.8" cy="2.6" r="1.05"/>' +
      '</g>' +
      part('mouth', 'mouth') +
    '</g></g>' +
    '<g id="anger" aria-hidden="true">' + times(3, '<path class="anger-mark" d="M0,0"/>') + '</g>' +
    '<path id="pawprint" class="pawprint" aria-hidden="true" d="M0,0"/>' +
    '<g id="hearts" aria-hidden="true">' + times(3, '<path class="heart" d="M0,0"/>') + '</g>' +
    '<g id="zzz" aria-hidden="true">' + times(3, '<text class="z" x="0" y="0">z</text>') + '</g>';

  // Parsed as SVG, never as HTML, so the nodes land in the SVG namespace.
  function build(doc) {
    const parsed = new DOMParser().parseFromString(
      `<svg xmlns="${SVG_NS}"><g id="cat">${markup}</g></svg>`, 'image/svg+xml');
    return doc.importNode(parsed.documentElement.firstChild, true);
  }

  function mount(parent, options) {
    const opts = options || {};
    const doc = parent.ownerDocument || document;
    const root = doc.createElementNS(SVG_NS, 'g');
    root.setAttribute('id', 'catRoot');
    const dx = Number(opts.offsetX) || 0;
    const dy = Number(opts.offsetY) || 0;
    if (dx !== 0 || dy !== 0) root.setAttribute('transform', `translate(${dx} ${dy})`);
    const cat = build(doc);
    root.appendChild(cat);
    let before = opts.before;
    if (typeof before === 'string') before = doc.getElementById(before);
    if (before && before.parentNode === parent) parent.insertBefore(root, before);
    else parent.appendChild(root);
    return cat;
  }

  window.CatRig = { mount, markup };
})();
