import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { creerEtat } from "./creerEtat.js";

const nouvelEtat = () => creerEtat(() => ({ a: 1, b: { x: 1 }, c: [] }));

describe("creerEtat store operations", () => {
  it("hands the creator setState, getState and the store itself", () => {
    let recus;
    const etat = creerEtat((...args) => {
      recus = args;
      return { n: 0 };
    });
    expect(recus[0]).toBe(etat.setState);
    expect(recus[1]).toBe(etat.getState);
    expect(recus[2]).toEqual({
      setState: etat.setState,
      getState: etat.getState,
      getInitialState: etat.getInitialState,
      subscribe: etat.subscribe,
    });
  });

  it("merges shallowly into a new object, keeping unnamed fields by identity", () => {
    const etat = nouvelEtat();
    const avant = etat.getState();
    etat.setState({ a: 2 });
    const apres = etat.getState();
    expect(apres).not.toBe(avant);
    expect(apres).toEqual({ a: 2, b: { x: 1 }, c: [] });
    expect(apres.b).toBe(avant.b);
    expect(apres.c).toBe(avant.c);
    expect(avant.a).toBe(1);
    expect(etat.getInitialState()).toBe(avant);
  });

  it("replaces a named field whole", () => {
    const etat = nouvelEtat();
    etat.setState({ b: { y: 2 } });
    expect(etat.getState().b).toEqual({ y: 2 });
  });

  it("passes the current state to an updater function", () => {
    const etat = nouvelEtat();
    etat.setState((s) => ({ a: s.a + 10 }));
    expect(etat.getState().a).toBe(11);
  });

  it.each([
    ["the replace flag", { z: 1 }, true, { z: 1 }],
    ["a null value", null, undefined, null],
    ["a number", 5, undefined, 5],
    ["a number even with replace false", 5, false, 5],
  ])("takes the value as the whole state with %s", (_cas, valeur, remplacer, attendu) => {
    const etat = nouvelEtat();
    etat.setState(valeur, remplacer);
    expect(etat.getState()).toEqual(attendu);
  });

  it("tells nobody when the next value is the current state itself", () => {
    const etat = nouvelEtat();
    const auditeur = vi.fn();
    etat.subscribe(auditeur);
    etat.setState((s) => s);
    etat.setState(etat.getState());
    expect(auditeur).not.toHaveBeenCalled();
  });

  it("notifies listeners in subscription order with new and previous state, once per function", () => {
    const etat = nouvelEtat();
    const ordre = [];
    const premier = vi.fn(() => ordre.push("premier"));
    const second = vi.fn(() => ordre.push("second"));
    etat.subscribe(premier);
    etat.subscribe(second);
    etat.subscribe(premier);
    const avant = etat.getState();
    etat.setState({ a: 3 });
    expect(ordre).toEqual(["premier", "second"]);
    expect(premier).toHaveBeenCalledWith(etat.getState(), avant);
  });

  it("stops notifying after unsubscribing", () => {
    const etat = nouvelEtat();
    const auditeur = vi.fn();
    const desabonner = etat.subscribe(auditeur);
    desabonner();
    etat.setState({ a: 4 });
    expect(auditeur).not.toHaveBeenCalled();
  });
});

describe("creerEtat selector subscription", () => {
  function Vue({ etat, selecteur, rendus }) {
    const valeur = etat(selecteur);
    rendus.push(valeur);
    return <span>{JSON.stringify(valeur)}</span>;
  }

  it("renders again only when the selected field is written, even with equal content", () => {
    const etat = nouvelEtat();
    const rendusA = [];
    const rendusB = [];
    render(
      <>
        <Vue etat={etat} selecteur={(s) => s.a} rendus={rendusA} />
        <Vue etat={etat} selecteur={(s) => s.b} rendus={rendusB} />
      </>,
    );
    expect(rendusA).toHaveLength(1);
    expect(rendusB).toHaveLength(1);

    act(() => etat.setState({ a: 2 }));
    expect(rendusA).toEqual([1, 2]);
    expect(rendusB).toHaveLength(1);

    // Same content, new object: the view selecting it renders, its neighbour does not.
    act(() => etat.setState({ b: { x: 1 } }));
    expect(rendusB).toHaveLength(2);
    expect(rendusA).toHaveLength(2);

    // Same primitive value: nothing renders.
    act(() => etat.setState({ a: 2 }));
    expect(rendusA).toHaveLength(2);
  });

  it("selects the whole state without a selector", () => {
    const etat = nouvelEtat();
    const rendus = [];
    render(<Vue etat={etat} rendus={rendus} />);
    act(() => etat.setState({ a: 9 }));
    expect(rendus.at(-1)).toBe(etat.getState());
  });
});
