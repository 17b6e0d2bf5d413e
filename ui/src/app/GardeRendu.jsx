import { Component } from "react";
import { etatMoteur } from "../moteur/lien.js";

/**
 * A last guard around a part of the view: when rendering it fails, `secours` stands in its
 * place (nothing when not given) and `surEchec` is called, instead of the failure taking the
 * whole page down. The next engine state, or a change of `remise`, renders the part again.
 */
export class GardeRendu extends Component {
  state = { echec: false };

  static getDerivedStateFromError() {
    return { echec: true };
  }

  componentDidMount() {
    this.desabonner = etatMoteur.subscribe(() => {
      if (this.state.echec) this.setState({ echec: false });
    });
  }

  componentDidUpdate(avant) {
    if (this.state.echec && !Object.is(avant.remise, this.props.remise)) this.setState({ echec: false });
  }

  componentWillUnmount() {
    this.desabonner();
  }

  componentDidCatch() {
    this.props.surEchec?.();
  }

  render() {
    return this.state.echec ? (this.props.secours ?? null) : this.props.children;
  }
}
